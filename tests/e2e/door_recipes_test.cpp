// The man page's door recipes, taken from the page itself and run as a board would
// run them, with the built reader and a log in a test folder.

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
    return replaced(text, "/var/log/quillpost.log", log);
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
    command = replaced(replaced(command, "/usr/bin/quillpost", QUILLPOST_BIN), "/var/log/quillpost.log", log);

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

}  // namespace
}  // namespace e2e
