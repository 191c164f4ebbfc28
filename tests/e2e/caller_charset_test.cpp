// Each caller's character set on a board of one, end to end: real telnet clients
// on a socket, a terminal emulator (libvterm) answering the cursor question on a
// pty, a raw telnet client relayed onto a pty, and visits that end in the start's wait.

#include <atomic>
#include <poll.h>
#include <regex>
#include <string>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <vterm.h>

#include "console/charset_probe.h"
#include "content/issue.h"
#include "tests/e2e/door_line.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/expected_output.h"

namespace e2e {
namespace {

// The log's start line of a visit (its event part), or empty.
std::string start_event(const std::string& log)
{
    const std::string text = read_text(log);
    const std::size_t at = text.find(" start ");
    return at == std::string::npos ? std::string() : text.substr(at + 1, text.find(" visit=", at) - at - 1);
}

// Past the intro's two screens to page one, then I: each key once the reader waits for it.
void read_and_leave(Process& caller, pid_t reader)
{
    long mark = -1;
    for (const char* key : {"x", "x", "I"}) {
        ASSERT_TRUE(wait_for_input_wait(reader, mark)) << "before " << key;
        caller.send(key);
    }
}

// Waits until the program on master has put its terminal into character mode (no line editing).
bool character_mode(int master)
{
    const auto deadline = Clock::now() + ready_timeout;
    for (termios t{}; ::tcgetattr(master, &t) != 0 || (t.c_lflag & ICANON);)
        if (Clock::now() > deadline || ::poll(nullptr, 0, 1) < 0)
            return false;
    return true;
}

TEST(CallerCharset, TelnetClientsOnABoardOfOneEachGetTheirOwnBytes)
{
    ASSERT_NE("", telnet_client_path()) << "no telnet client: bash tools/deps.sh --test installs it";
    struct Case {
        const char* name;
        const char* term;     // the client's terminal type, which it tells as TTYPE
        const char* answer;   // what its terminal answers to the cursor question; none: no answer
        bool utf8;
        const char* chosen_by;
    };
    const Case cases[] = {
        {"an ANSI board terminal", "TERM=ansi", nullptr, false, "ttype"},
        {"a UTF-8 xterm", "TERM=xterm", "\x1b[1;2R", true, "cursor"},
        {"an xterm in code page 437", "TERM=xterm", "\x1b[1;3R", false, "cursor"},
        {"an xterm that does not answer", "TERM=xterm", nullptr, false, "no-answer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = make_temp_folder("qp-charset") + "/reading.log";
        Listener board;
        Process client = Process::start_on_pty({telnet_client_path(), "127.0.0.1", std::to_string(board.port())},
                                               {c.term, "LANG=C"}, 80, 25);
        const int line = board.accept_one();
        ASSERT_GE(line, 0);
        const auto since = Clock::now();
        Process reader = Process::start({QUILLPOST_BIN, "--log", log}, {"TERM=xterm"}, {}, line, line);
        ::close(line);
        if (c.answer) {
            ASSERT_TRUE(client.read_until("\x1b[6n")) << printable(client.output());
            ASSERT_TRUE(character_mode(client.master()));
            client.send(c.answer);  // the client's terminal answers
        }
        const std::string intro = screen_out(catalogue.intro[0]);
        ASSERT_TRUE(client.read_until(c.utf8 ? to_utf8(intro) : intro, ready_timeout, true))
            << printable(client.output().substr(0, 300));
        std::printf("[  figure  ] %s: the intro came %.1f ms after the reader started\n", c.name,
                    ms_between(since, Clock::now()));
        if (!c.utf8) {
            EXPECT_EQ(std::string::npos, client.output().find(to_utf8(intro).substr(0, 200))) << "UTF-8 bytes too";
        }
        // The questions leave no key behind: the intro waits for one.
        long mark = -1;
        ASSERT_TRUE(wait_for_input_wait(reader.pid(), mark));
        EXPECT_EQ(std::string::npos, without_cr(client.output()).find(without_cr(screen_out(catalogue.intro[1]))));
        read_and_leave(client, reader.pid());
        ASSERT_TRUE(reader.wait_exit());
        const std::regex want(std::string(R"(start transport=telnet charset=)") + (c.utf8 ? "utf8" : "cp437") +
                              R"( window=80x25 chosen-by=)" + c.chosen_by + R"( from=127\.0\.0\.1:\d+)");
        EXPECT_TRUE(std::regex_match(start_event(log), want)) << start_event(log);
    }
}

// A terminal emulator on the reader's pty: libvterm in UTF-8 or in single bytes,
// which answers the cursor question itself.
class Emulator {
public:
    explicit Emulator(bool utf8) : vt_(vterm_new(25, 80))
    {
        vterm_set_utf8(vt_, utf8 ? 1 : 0);
        vterm_output_set_callback(vt_, &Emulator::on_output, this);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
    }
    ~Emulator() { vterm_free(vt_); }
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    // Shows bytes; returns what the terminal answers.
    std::string show(std::string_view bytes)
    {
        answers_.clear();
        vterm_input_write(vt_, bytes.data(), bytes.size());
        vterm_screen_flush_damage(screen_);
        return answers_;
    }
    std::u32string row_text(int row, int columns) const
    {
        std::u32string s;
        for (int col = 0; col < columns; ++col) {
            VTermScreenCell c{};
            vterm_screen_get_cell(screen_, VTermPos{row - 1, col}, &c);
            s += c.chars[0] ? static_cast<char32_t>(c.chars[0]) : U' ';
        }
        return s;
    }
    int cursor_column() const
    {
        VTermPos pos{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        return pos.col + 1;
    }

private:
    static void on_output(const char* s, std::size_t len, void* self)
    {
        static_cast<Emulator*>(self)->answers_.append(s, len);
    }
    VTerm* vt_;
    VTermScreen* screen_;
    std::string answers_;
};

TEST(CallerCharset, ATerminalOnAPtyIsAskedWhereTheCursorIs)
{
    struct Case {
        const char* name;
        std::vector<std::string> env;
        int emulator;  // 1: UTF-8, 0: single bytes, -1: none answers
        bool utf8;
        const char* chosen_by;
        bool asked;
    };
    const Case cases[] = {
        {"a UTF-8 terminal", {"TERM=xterm"}, 1, true, "cursor", true},
        {"a code page 437 terminal", {"TERM=xterm"}, 0, false, "cursor", true},
        {"a terminal that does not answer", {"TERM=xterm"}, -1, false, "no-answer", true},
        {"a board terminal type: no question", {"TERM=ansi"}, -1, false, "term", false},
        {"a locale: no question", {"TERM=xterm", "LANG=C.UTF-8"}, -1, true, "locale", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = make_temp_folder("qp-cursor") + "/reading.log";
        Process reader = Process::start_on_pty({QUILLPOST_BIN, "--log", log}, c.env, 80, 25);
        const std::string intro = screen_out(catalogue.intro[0]);
        if (c.asked) {
            ASSERT_TRUE(reader.read_until("\x1b[6n")) << printable(reader.output());
            // What the question drew is gone: the row is blank and the cursor back at column 1.
            Emulator shown(c.emulator != 0);
            const std::string answer = shown.show(reader.output());
            EXPECT_EQ(std::u32string(80, U' '), shown.row_text(1, 80));
            if (c.emulator >= 0) {
                EXPECT_TRUE(std::regex_match(answer, std::regex(c.utf8 ? "\x1b\\[1;2R" : "\x1b\\[1;3R"))) << printable(answer);
                reader.send(answer);
            }
            ASSERT_TRUE(reader.read_until("\r  \r"));
            shown.show(reader.output().substr(reader.output().find("\x1b[6n")));
            EXPECT_EQ(1, shown.cursor_column());
        }
        ASSERT_TRUE(reader.read_until(c.utf8 ? to_utf8(intro) : intro)) << printable(reader.output().substr(0, 200));
        const std::string before_intro = reader.output().substr(0, reader.output().find(c.utf8 ? to_utf8(intro) : intro));
        if (c.asked)
            EXPECT_EQ(std::string(cursor_question) + std::string(cursor_hide), before_intro)
                << "only the question, then the cursor hidden";
        else
            EXPECT_EQ(std::string(cursor_hide), before_intro) << "bytes as before: nothing asked";
        read_and_leave(reader, reader.pid());
        ASSERT_TRUE(reader.wait_exit());
        EXPECT_EQ(std::string("start transport=terminal charset=") + (c.utf8 ? "utf8" : "cp437") +
                      " window=80x25 chosen-by=" + c.chosen_by,
                  start_event(log));
    }
}

// Copies bytes both ways between a pty master and a socket, as socat would, until either ends.
class Relay {
public:
    Relay(int master, int socket) : thread_([this, master, socket] { run(master, socket); })
    {
    }
    ~Relay()
    {
        stop_ = true;
        thread_.join();
    }

private:
    void run(int master, int socket)
    {
        char buf[4096];
        while (!stop_) {
            pollfd p[2] = {{master, POLLIN, 0}, {socket, POLLIN, 0}};
            if (::poll(p, 2, 20) <= 0)
                continue;
            for (int i = 0; i < 2; ++i) {
                if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t n = ::read(p[i].fd, buf, sizeof buf);
                if (n <= 0) {
                    ::shutdown(socket, SHUT_RDWR);
                    return;
                }
                for (ssize_t done = 0; done < n;) {
                    const ssize_t w = ::write(p[1 - i].fd, buf + done, static_cast<std::size_t>(n - done));
                    if (w <= 0) {
                        if (errno == EAGAIN) {
                            pollfd out{p[1 - i].fd, POLLOUT, 0};
                            ::poll(&out, 1, 100);
                            continue;
                        }
                        return;
                    }
                    done += w;
                }
            }
        }
    }
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(CallerCharset, ARawTelnetClientOnAPtyReadsTheIssue)
{
    ASSERT_NE("", telnet_client_path()) << "no telnet client: bash tools/deps.sh --test installs it";
    const std::string log = make_temp_folder("qp-raw") + "/reading.log";
    Process reader = Process::start_on_pty({QUILLPOST_BIN, "--log", log}, {"LANG=C", "TERM=xterm"}, 80, 25);
    Listener relay_port;
    // "--" and a port with a dash: the client opens with its own options (DO SGA among them) as on port 23.
    Process client = Process::start_on_pty(
        {telnet_client_path(), "--", "127.0.0.1", "-" + std::to_string(relay_port.port())}, {"TERM=ansi", "LANG=C"},
        80, 25);
    const int socket = relay_port.accept_one();
    ASSERT_GE(socket, 0);
    // A relay's pty is raw before the client's bytes pass, as socat's raw option makes it; here the reader makes it so.
    ASSERT_TRUE(character_mode(reader.master()));
    {
        Relay relay(reader.master(), socket);
        const auto shows = [&](const Screen& s) { return client.read_until(screen_out(s), ready_timeout, true); };
        ASSERT_TRUE(shows(catalogue.intro[0])) << printable(client.output().substr(0, 400));
        ASSERT_TRUE(character_mode(client.master())) << "the reader never spoke telnet to it";
        // Each key once the screen before it has reached the client: sent sooner, two keys
        // can reach the reader in one read, and the second is dropped.
        long mark = -1;
        for (const auto& [key, next] : {std::pair<const char*, const Screen&>{"\r", catalogue.intro[1]},
                                        {"\r", catalogue.page_one}}) {
            ASSERT_TRUE(wait_for_input_wait(reader.pid(), mark)) << "before " << printable(key);
            client.send(key);
            ASSERT_TRUE(shows(next)) << "after " << printable(key);
        }
        ASSERT_TRUE(wait_for_input_wait(reader.pid(), mark)) << "before E";
        client.send("E");
        EXPECT_TRUE(shows(editors_section.menu)) << "the issue does not read on";
        ASSERT_TRUE(wait_for_input_wait(reader.pid(), mark));
        client.send("I");
        ASSERT_TRUE(reader.wait_exit());
    }
    ::close(socket);
    const std::string text = read_text(log);
    EXPECT_NE(std::string::npos, text.find("section key=E")) << text;
    EXPECT_NE(std::string::npos, text.find("end how=I")) << text << "(ctrl-c: the client's DO SGA was taken for keys)";
}

TEST(CallerCharset, AVisitThatEndsInTheStartsWaitLogsItsStartFirst)
{
    struct Case {
        const char* name;
        std::string sent;  // empty: the caller hangs up at once
        const char* how;
    };
    const Case cases[] = {
        {"a hang-up", "", "end-of-input"},
        {"Ctrl-C", "\x03", "ctrl-c"},
        {"telnet's interrupt", "\xff\xf4", "ctrl-c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = make_temp_folder("qp-quick") + "/reading.log";
        Listener listener;
        const auto [line, caller] = loopback_pair(listener);
        ASSERT_GE(line, 0);
        Process reader = Process::start({QUILLPOST_BIN, "--log", log}, {"TERM=xterm"}, {}, line, line);
        ::close(line);
        if (c.sent.empty())
            ::shutdown(caller, SHUT_WR);
        else
            ASSERT_EQ(static_cast<ssize_t>(c.sent.size()), ::write(caller, c.sent.data(), c.sent.size()));
        const auto end = reader.wait_exit();
        ::close(caller);
        ASSERT_TRUE(end);
        EXPECT_TRUE(exited_zero(*end)) << describe_status(*end);
        const std::string text = read_text(log);
        const std::regex want(R"(\S+ node=- caller=- start transport=telnet charset=cp437 window=0x0 chosen-by=no-answer from=127\.0\.0\.1:\d+ visit=\d+
\S+ node=- caller=- end how=)" + std::string(c.how) + R"( minutes=0 visit=\d+
)");
        EXPECT_TRUE(std::regex_match(text, want)) << text;
    }
}

}  // namespace
}  // namespace e2e
