// A stand-in board on 127.0.0.1: it listens, a real telnet client calls, the
// board writes DOOR32.SYS with the socket's number and starts the door, which
// speaks telnet on that socket. The door is started through the man page's recipe.

#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "content/catalogue.h"
#include "content/issue.h"
#include "content/reader_constants.h"
#include "tests/e2e/door_line.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/expected_output.h"

namespace e2e {
namespace {

// What a caller's session needs: the client on its pty and the board's end of the socket.
struct Call {
    // Declared as a member so that it exists before the constructor body, which needs its port for
    // the client's command line.
    Listener board;
    std::optional<Process> client;
    // Negative while the board holds no socket, as after hand_over; the destructor then closes
    // nothing.
    int socket = -1;
    std::string folder = make_temp_folder("qp-board");

    explicit Call(int rows = 25)
    {
        client.emplace(Process::start_on_pty({telnet_client_path(), "127.0.0.1", std::to_string(board.port())},
                                             {"TERM=ansi", "LANG=C"}, 80, rows));
        socket = board.accept_one();
    }
    ~Call()
    {
        if (socket >= 0)
            ::close(socket);
    }
    // Writes DOOR32.SYS for this caller; the door is started by the caller of this.
    std::string dropfile(std::string_view alias, long minutes)
    {
        const std::string path = folder + "/DOOR32.SYS";
        // The socket's number goes into the file, so this must come before hand_over sets it to
        // -1. The last argument, 7, is the node that the tests expect in the log as node=7.
        write_text(path, door32_text(2, socket, "Mara Quist", alias, minutes, 1, 7));
        return path;
    }
    // The board lets go of its copy once the door holds the socket.
    void hand_over()
    {
        ::close(socket);
        // Keeps the destructor from closing the number again. The connection ends only when its
        // last copy is closed, so a copy kept by the board would hold back the client's closing
        // message that tests wait for.
        socket = -1;
    }
};

const std::vector<std::string> door_env{"LANG=C", "TERM=ansi"};

const PagedSection& editors()
{
    // std::get throws if the entry under E holds another kind of section, so a changed catalogue
    // fails loudly here.
    return *std::get<const PagedSection*>(catalogue_find('E')->section);
}

std::string bin_folder()
{
    const std::string bin = QUILLPOST_BIN;
    // Cuts at the last slash: "/build/quillpost" gives "/build".
    return bin.substr(0, bin.rfind('/'));
}

std::vector<std::string> log_lines(const std::string& path)
{
    std::vector<std::string> lines;
    const std::string text = read_text(path);
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t nl = text.find('\n', at);
        lines.push_back(text.substr(at, nl - at));
        // A last line without a newline is still taken, as substr stops at the end of the text. A
        // final newline adds no empty line: "a\nb\n" gives "a" and "b".
        at = nl == std::string::npos ? text.size() : nl + 1;
    }
    return lines;
}

// The events of a log, each line checked for its time, node and caller first
// and for the one visit id that ends every line.
std::vector<std::string> log_events(const std::string& path, std::string_view node_and_caller)
{
    const std::regex line(R"((\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d) (node=\S+ caller=(?:-|"[^"]*")) (.*) visit=(\d+))");
    std::vector<std::string> events;
    std::string visit;
    for (const std::string& l : log_lines(path)) {
        std::smatch m;
        if (!std::regex_match(l, m, line)) {
            ADD_FAILURE() << "not a log line: " << l;
            continue;
        }
        EXPECT_EQ(node_and_caller, m[2].str());
        if (visit.empty())
            visit = m[4];
        EXPECT_EQ(visit, m[4].str()) << "one visit, one id: " << l;
        events.push_back(m[3]);
    }
    return events;
}

TEST(Board, TheIssueReadsRightOverTheHandedOverSocket)
{
    ASSERT_NE("", telnet_client_path()) << "no telnet client: bash tools/deps.sh --test installs it";
    Call call;
    ASSERT_GE(call.socket, 0) << "the client never connected";
    const std::string log = call.folder + "/reading.log";
    const std::string script = call.folder + "/quillpost-door32";
    const std::string recipe = man_recipe(QUILLPOST_MAN, "door32-socket");
    ASSERT_NE("", recipe);
    write_script(script, replaced(recipe, "/var/log/quillpost/reading.log", log));
    const std::string dropfile = call.dropfile("Quill\x1b[2J\x07", 45);
    std::vector<std::string> env = door_env;
    env.push_back("PATH=" + bin_folder() + ":/usr/bin:/bin");
    Process door = Process::start({script, dropfile}, env, {call.socket});
    call.hand_over();
    Process& client = *call.client;

    long mark = -1;
    const Article& article = editors().articles[0];
    const auto step = [&](std::string_view key, const std::string& shows) {
        if (!key.empty()) {
            ASSERT_TRUE(wait_for_input_wait(door.pid(), mark)) << "no key wait before " << printable(key);
            client.take_output();
            client.send(key);
        }
        EXPECT_TRUE(client.read_until(shows, ready_timeout, true))
            << "after " << printable(key) << ": " << printable(client.output().substr(0, 300));
    };
    step("", screen_out(catalogue.intro[0]));
    step("x", screen_out(catalogue.intro[1]));
    step("x", screen_out(catalogue.page_one));
    step("e", screen_out(editors().menu));
    step("A", text_out(clear_screen) + page_out(article, 0));
    step("d", page_out(article, 1));
    step("\x1b", screen_out(editors().menu));
    step("r", screen_out(catalogue.page_one));
    step("q", screen_out(catalogue.goodbye[0]));
    step("x", screen_out(catalogue.goodbye[1]));
    step("x", screen_out(catalogue.verse));
    const auto end = door.wait_exit();
    ASSERT_TRUE(end);
    EXPECT_TRUE(exited_zero(*end)) << describe_status(*end);
    EXPECT_TRUE(client.read_until("Connection closed by foreign host.")) << "the socket closes with the door";

    for (const std::string& l : log_lines(log))
        std::printf("[   log    ] %s\n", l.c_str());
    const std::vector<std::string> events = log_events(log, "node=7 caller=\"Quill?[2J?\"");
    ASSERT_EQ(4u, events.size());
    EXPECT_TRUE(std::regex_match(events[0], std::regex(R"(start transport=telnet charset=cp437 window=80x25 chosen-by=dropfile from=127\.0\.0\.1:\d+)")))
        << events[0];
    EXPECT_EQ("section key=E label=\"Editors' Corner\"", events[1]);
    EXPECT_EQ("article title=\"" + std::string(article.title) + "\" pages=2/" + std::to_string(article.page_count),
              events[2]);
    EXPECT_EQ("end how=Q minutes=0", events[3]);
}

TEST(Board, TimeAndIdleLimitsEndTheVisitWithTheirNotices)
{
    ASSERT_NE("", telnet_client_path()) << "no telnet client: bash tools/deps.sh --test installs it";
    // The idle case hands the socket over by --socket alone: no dropfile, no caller's name.
    const struct {
        const char* name;
        std::vector<std::string> limit;
        bool dropfile;
        std::string notice;
        const char* who;
        const char* how;
    } cases[] = {
        {"time", {"--time-limit", "3s", "--idle", "0"}, true, std::string(time_up_notice), "node=7 caller=\"Quill\"",
         "end how=time minutes=0"},
        {"idle", {"--idle", "2s"}, false, idle_notice("2 seconds"), "node=- caller=-", "end how=idle minutes=0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Call call;
        ASSERT_GE(call.socket, 0);
        const std::string log = call.folder + "/reading.log";
        std::vector<std::string> args{QUILLPOST_BIN, "--log", log};
        if (c.dropfile) {
            args.push_back("--dropfile");
            args.push_back(call.dropfile("Quill", 45));
        } else {
            args.push_back("--socket=" + std::to_string(call.socket));
        }
        args.insert(args.end(), c.limit.begin(), c.limit.end());
        const auto since = Clock::now();
        // A board may close the door's standard input and output: the socket is the line.
        Process door = Process::start(args, door_env, {call.socket}, closed_fd, closed_fd);
        call.hand_over();
        ASSERT_TRUE(call.client->read_until(screen_out(catalogue.intro[0]), ready_timeout, true));
        const auto end = door.wait_exit();
        ASSERT_TRUE(end) << "still running";
        EXPECT_TRUE(exited_zero(*end)) << describe_status(*end);
        std::printf("[  figure  ] %s limit over telnet: ended %.0f ms after the start\n", c.name,
                    ms_between(since, Clock::now()));
        // The whole notice, its attributes reset at the end, and no line break after it.
        EXPECT_TRUE(call.client->read_until(c.notice, ready_timeout)) << printable(call.client->output());
        EXPECT_TRUE(call.client->read_until("Connection closed by foreign host."));
        const std::string& seen = call.client->output();
        const std::string after = seen.substr(seen.rfind(c.notice) + c.notice.size());
        EXPECT_EQ(0u, after.find(std::string(cursor_show) + "Connection closed"))
            << "the cursor shown, then the client's own words: " << printable(after);
        const std::vector<std::string> events = log_events(log, c.who);
        ASSERT_EQ(2u, events.size());
        EXPECT_EQ(c.how, events[1]);
    }
}

TEST(Board, ASmallTelnetWindowIsToldAndANewSizeGoesOn)
{
    ASSERT_NE("", telnet_client_path()) << "no telnet client: bash tools/deps.sh --test installs it";
    Call call(24);
    ASSERT_GE(call.socket, 0);
    Process door = Process::start({QUILLPOST_BIN, "--dropfile", call.dropfile("Quill", 45)}, door_env, {call.socket});
    call.hand_over();
    Process& client = *call.client;
    ASSERT_TRUE(client.read_until("this one is 80 x 24.")) << printable(client.output());
    EXPECT_NE(std::string::npos, client.output().find("\x1b[8;25;80t")) << "asked to grow first";
    long mark = -1;
    ASSERT_TRUE(wait_for_input_wait(door.pid(), mark));
    client.take_output();
    client.resize(80, 25);  // the client reports it with a new NAWS
    EXPECT_TRUE(client.read_until(screen_out(catalogue.intro[0]), ready_timeout, true)) << printable(client.output());
    // Smaller again during the visit: the notice over the intro, then the intro again once it fits.
    ASSERT_TRUE(wait_for_input_wait(door.pid(), mark));
    client.take_output();
    client.resize(70, 20);
    ASSERT_TRUE(client.read_until("this one is 70 x 20.")) << printable(client.output());
    ASSERT_TRUE(wait_for_input_wait(door.pid(), mark));
    client.take_output();
    client.resize(80, 25);
    EXPECT_TRUE(client.read_until(screen_out(catalogue.intro[0]), ready_timeout, true)) << printable(client.output());
}

}  // namespace
}  // namespace e2e
