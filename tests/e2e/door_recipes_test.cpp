// The man page's door recipes, taken from the page itself and run as a board would
// run them, with the built reader and a log in a test folder.

#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "content/issue.h"
#include "tests/e2e/door_line.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/expected_output.h"

namespace e2e {
namespace {

constexpr const char* telnetd_path = "/usr/sbin/telnetd";

// A recipe with the reader and its log where the test keeps them.
std::string recipe_here(std::string_view name, const std::string& log)
{
    std::string text = man_recipe(QUILLPOST_MAN, name);
    EXPECT_NE("", text) << "no recipe " << name << " in the man page";
    text = replaced(text, " quillpost ", std::string(" ") + QUILLPOST_BIN + " ");
    return replaced(text, "/var/log/quillpost/reading.log", log);
}

std::string door_sys_text(std::string_view name, int node, long seconds)
{
    std::string t;
    for (int line = 1; line <= 52; ++line) {
        switch (line) {
        case 1: t += "COM0:"; break;
        case 4: t += std::to_string(node); break;
        case 10: t += name; break;
        case 18: t += std::to_string(seconds); break;
        case 19: t += std::to_string(seconds / 60); break;
        case 20: t += "GR"; break;
        default: t += "Y"; break;
        }
        t += "\r\n";
    }
    return t;
}

// Past the intro to page one, then I: the visit a test of a recipe makes. keys go
// to the caller's end, once the reader (somewhere under the recipe's process) waits.
void read_and_leave(Process& caller, pid_t recipe, const std::string& intro, bool ignoring_cr = false)
{
    ASSERT_TRUE(caller.read_until(intro, ready_timeout, ignoring_cr)) << printable(caller.output().substr(0, 400));
    const pid_t reader = await_running(recipe, QUILLPOST_BIN);
    ASSERT_GT(reader, 0) << "the recipe runs no reader";
    long mark = -1;
    for (const char* key : {"x", "x", "I"}) {
        ASSERT_TRUE(wait_for_input_wait(reader, mark)) << "before " << key;
        caller.send(key);
    }
}

TEST(Recipes, BoardsThatRunTheDoorOnTheirPty)
{
    const struct { const char* recipe; const char* file; std::string text; const char* who; } cases[] = {
        {"pty-board", "door32.sys", door32_text(0, 0, "Mara Quist", "Quill", 30, 1, 3), "node=3 caller=\"Quill\""},
        {"door-sys", "DOOR.SYS", door_sys_text("Otto Brandvik", 4, 1800), "node=4 caller=\"Otto Brandvik\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recipe);
        const std::string node = make_temp_folder("qp-node");
        const std::string log = node + "/reading.log";
        write_text(node + "/" + c.file, c.text);
        write_script(node + "/door", recipe_here(c.recipe, log));
        Process door = Process::start_on_pty({node + "/door", node}, {"LANG=C.UTF-8", "TERM=xterm"}, 80, 25);
        read_and_leave(door, door.pid(), screen_out(catalogue.intro[0]));  // code page 437, as the recipe asks
        const auto end = door.wait_exit();
        ASSERT_TRUE(end);
        EXPECT_TRUE(exited_zero(*end)) << describe_status(*end);
        const std::string text = read_text(log);
        EXPECT_NE(std::string::npos, text.find(std::string(c.who) + " start transport=terminal charset=cp437 window=80x25"))
            << text;
        EXPECT_NE(std::string::npos, text.find(std::string(c.who) + " end how=I minutes=0")) << text;
    }
}

TEST(Recipes, TelnetdRunsTheScriptOfItsInetdLine)
{
    ASSERT_NE("", telnet_client_path()) << "no telnet client: bash tools/deps.sh --test installs it";
    ASSERT_EQ(0, ::access(telnetd_path, X_OK)) << "no " << telnetd_path << ": bash tools/deps.sh --test installs it";
    const std::string dir = make_temp_folder("qp-telnetd");
    const std::string log = dir + "/reading.log";
    const std::string script = dir + "/quillpost-telnet";
    write_script(script, recipe_here("telnetd-script", log));
    // inetd.conf: service, socket type, protocol, wait, user, server, then the server's arguments.
    std::vector<std::string> fields;
    for (const std::string& f : {man_recipe(QUILLPOST_MAN, "telnetd-inetd")}) {
        std::size_t at = 0;
        while ((at = f.find_first_not_of(" \t\n", at)) != std::string::npos) {
            const std::size_t stop = f.find_first_of(" \t\n", at);
            fields.push_back(f.substr(at, stop - at));
            at = stop;
        }
    }
    ASSERT_GE(fields.size(), 7u);
    ASSERT_EQ(telnetd_path, fields[5]);
    std::vector<std::string> argv{fields[5]};
    for (std::size_t i = 7; i < fields.size(); ++i)
        argv.push_back(fields[i] == "/usr/local/bin/quillpost-telnet" ? script : fields[i]);

    Listener listener;
    Process client = Process::start_on_pty({telnet_client_path(), "127.0.0.1", std::to_string(listener.port())},
                                           {"TERM=ansi", "LANG=C"}, 80, 25);
    const int socket = listener.accept_one();
    ASSERT_GE(socket, 0);
    Process telnetd = Process::start(argv, {}, {}, socket, socket);  // as inetd runs it
    ::close(socket);
    read_and_leave(client, telnetd.pid(), screen_out(catalogue.intro[0]), true);
    const auto end = telnetd.wait_exit();
    ASSERT_TRUE(end);
    EXPECT_TRUE(client.read_until("Connection closed by foreign host."));
    const std::string text = read_text(log);
    EXPECT_NE(std::string::npos, text.find("node=- caller=- start transport=terminal charset=cp437")) << text;
    EXPECT_NE(std::string::npos, text.find("node=- caller=- end how=I minutes=0")) << text;
}

TEST(Recipes, ASocketUnitHandsEachConnectionAsDescriptorThree)
{
    ASSERT_NE("", telnet_client_path()) << "no telnet client: bash tools/deps.sh --test installs it";
    const std::string dir = make_temp_folder("qp-socket-unit");
    const std::string log = dir + "/reading.log";
    const std::string units = man_recipe(QUILLPOST_MAN, "socket-unit");
    EXPECT_NE(std::string::npos, units.find("Accept=yes")) << units;
    const std::size_t at = units.find("ExecStart=");
    ASSERT_NE(std::string::npos, at) << units;
    const std::size_t from = at + std::string("ExecStart=").size();
    std::string command = units.substr(from, units.find('\n', from) - from);
    ASSERT_EQ(0u, command.find("/usr/bin/quillpost ")) << command;
    command = replaced(replaced(command, "/usr/bin/quillpost", QUILLPOST_BIN), "/var/log/quillpost/reading.log", log);

    Listener listener;
    Process client = Process::start_on_pty({telnet_client_path(), "127.0.0.1", std::to_string(listener.port())},
                                           {"TERM=ansi", "LANG=C"}, 80, 25);
    const int socket = listener.accept_one();
    ASSERT_GE(socket, 0);
    // As systemd starts the service: the connection on descriptor 3, standard input and output on /dev/null.
    Process door = Process::start({"/bin/sh", "-c", "exec " + command + " 3<&0 </dev/null"}, {"LISTEN_FDS=1"}, {},
                                  socket, -1);
    ::close(socket);
    read_and_leave(client, door.pid(), screen_out(catalogue.intro[0]), true);
    const auto end = door.wait_exit();
    ASSERT_TRUE(end);
    EXPECT_TRUE(exited_zero(*end)) << describe_status(*end);
    EXPECT_TRUE(client.read_until("Connection closed by foreign host."));
    const std::string text = read_text(log);
    EXPECT_NE(std::string::npos, text.find("node=- caller=- start transport=telnet charset=cp437 window=80x25")) << text;
    EXPECT_NE(std::string::npos, text.find("node=- caller=- end how=I minutes=0")) << text;
}

TEST(Recipes, SshdForceCommandRunsAsTheUsersShellWouldRunIt)
{
    const std::string dir = make_temp_folder("qp-sshd");
    const std::string log = dir + "/reading.log";
    const std::string config = recipe_here("sshd", log);
    const std::size_t at = config.find("ForceCommand ");
    ASSERT_NE(std::string::npos, at);
    const std::size_t from = at + std::string("ForceCommand ").size();
    const std::string command = config.substr(from, config.find('\n', from) - from);
    // sshd runs a forced command with the user's shell and -c, on a pty with the client's LANG.
    Process door = Process::start_on_pty({"/bin/sh", "-c", command}, {"LANG=C.UTF-8", "TERM=xterm"}, 80, 25);
    read_and_leave(door, door.pid(), to_utf8(screen_out(catalogue.intro[0])));
    const auto end = door.wait_exit();
    ASSERT_TRUE(end);
    EXPECT_TRUE(exited_zero(*end)) << describe_status(*end);
    const std::string text = read_text(log);
    EXPECT_NE(std::string::npos, text.find("start transport=terminal charset=utf8 window=80x25")) << text;
}

// The words of a command line (the unit's ExecStart, an inetd line's server and arguments).
std::vector<std::string> words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// The ExecStart of one of the package's units, with the built reader and the test's log.
std::vector<std::string> unit_command(const std::string& unit, const std::string& log)
{
    std::ifstream in(std::string(QUILLPOST_UNITS) + "/" + unit);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("ExecStart="))
            return words(replaced(replaced(line.substr(10), "@QP_BINDIR@/quillpost", QUILLPOST_BIN),
                                  "/var/log/quillpost/reading.log", log));
    return {};
}

// Whether something listens on 127.0.0.1:port (/proc/net/tcp, state 0A).
bool listening(int port)
{
    char want[32];
    std::snprintf(want, sizeof want, "0100007F:%04X", static_cast<unsigned>(port));
    std::ifstream in("/proc/net/tcp");
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> w = words(line);
        if (w.size() > 3 && w[1] == want && w[3] == "0A")
            return true;
    }
    return false;
}

// systemd's socket unit and the inetd line, each run by systemd-socket-activate as
// systemd or inetd would run it, with a real telnet client reading to page one.
TEST(Recipes, TheSocketUnitAndTheInetdLineServeATelnetCaller)
{
    ASSERT_NE("", telnet_client_path()) << "no telnet client: bash tools/deps.sh --test installs it";
    ASSERT_EQ(0, ::access("/usr/bin/systemd-socket-activate", X_OK)) << "bash tools/deps.sh --test installs systemd";
    const std::string dir = make_temp_folder("qp-units");
    const std::string log = dir + "/reading.log";
    std::vector<std::string> inetd = words(recipe_here("inetd-socket", log));
    ASSERT_GE(inetd.size(), 7u) << "an inetd line: service, type, protocol, wait, user, server, arguments";
    ASSERT_EQ("/usr/bin/quillpost", inetd[5]);
    std::vector<std::string> inetd_argv{QUILLPOST_BIN};
    inetd_argv.insert(inetd_argv.end(), inetd.begin() + 7, inetd.end());
    const struct { const char* what; const char* mode; std::vector<std::string> argv; } cases[] = {
        {"quillpost-telnet@.service", "--accept", unit_command("quillpost-telnet@.service.in", log)},
        {"the inetd line", "--inetd", inetd_argv},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.argv.empty());
        ASSERT_EQ(QUILLPOST_BIN, c.argv[0]);
        int port = 0;
        {
            const Listener probe;  // a free port, let go for the activator to take
            port = probe.port();
        }
        std::vector<std::string> argv{"/usr/bin/systemd-socket-activate", "--listen", "127.0.0.1:" + std::to_string(port),
                                      "--accept"};
        if (std::string(c.mode) == "--inetd")
            argv.push_back("--inetd");
        argv.push_back("--");
        argv.insert(argv.end(), c.argv.begin(), c.argv.end());
        Process activator = Process::start(argv, {"LANG=C"});
        const auto until = Clock::now() + ready_timeout;
        while (!listening(port) && activator.running() && Clock::now() < until)
            ::sched_yield();
        ASSERT_TRUE(listening(port)) << "systemd-socket-activate never listened on " << port;

        Process client = Process::start_on_pty({telnet_client_path(), "127.0.0.1", std::to_string(port)},
                                               {"TERM=ansi", "LANG=C"}, 80, 25);
        read_and_leave(client, activator.pid(), screen_out(catalogue.intro[0]), true);
        EXPECT_TRUE(client.read_until(screen_out(catalogue.page_one), ready_timeout, true)) << "page one never came";
        EXPECT_TRUE(client.read_until("Connection closed by foreign host."));
        const std::string text = read_text(log);
        EXPECT_NE(std::string::npos, text.find("start transport=telnet")) << text;
        EXPECT_NE(std::string::npos, text.find("end how=I minutes=0")) << text;
        ::unlink(log.c_str());
    }
}

// The unit's reader on an accepted socket, its log in a folder that is not there:
// one line in the journal (its standard error) naming the log, and exit 2.
TEST(Recipes, TheSocketUnitsReaderRefusesALogItCannotOpen)
{
    const std::string dir = make_temp_folder("qp-units");
    Listener listener;
    Process client = Process::start_on_pty({telnet_client_path(), "127.0.0.1", std::to_string(listener.port())},
                                           {"TERM=ansi", "LANG=C"}, 80, 25);
    const int socket = listener.accept_one();
    ASSERT_GE(socket, 0);
    // The socket as descriptor 3, as systemd passes it.
    const std::string fd = std::to_string(socket);
    std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$@\" 2>\"$0\" 3<&" + fd + " " + fd + "<&-", dir + "/journal"};
    for (const std::string& w : unit_command("quillpost-telnet@.service.in", "/nonexistent/quillpost/reading.log"))
        argv.push_back(w);
    Process reader = Process::start(argv, {"LANG=C"}, {socket});
    ::close(socket);
    const auto end = reader.wait_exit();
    ASSERT_TRUE(end);
    EXPECT_TRUE(WIFEXITED(*end) && WEXITSTATUS(*end) == 2) << describe_status(*end);
    EXPECT_EQ("quillpost: cannot open the log /nonexistent/quillpost/reading.log: No such file or directory\n",
              read_text(dir + "/journal"));
    EXPECT_TRUE(client.read_until("Connection closed by foreign host."));
}

}  // namespace
}  // namespace e2e
