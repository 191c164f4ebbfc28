// The built reader on every line a caller comes in on: keys split across reads
// with gaps, output that nobody reads, keystrokes that used to be signals, and
// standard descriptors that are closed.

#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <sys/syscall.h>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "console/key_decoder.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/expected_output.h"

namespace e2e {
namespace {

const std::vector<std::string> brief{"/0"};
const std::vector<std::string> cp437_env{"LANG=C", "TERM=xterm"};

enum class Transport { pty, pipe, socket };

const char* name_of(Transport t)
{
    switch (t) {
    case Transport::pty: return "pty";
    case Transport::pipe: return "pipe";
    case Transport::socket: return "socket";
    }
    return "?";
}

void PrintTo(Transport t, std::ostream* os)
{
    *os << name_of(t);
}

// The reader with its input and output on one kind of line; on a socket it speaks telnet.
Child start_on(Transport t, const std::vector<std::string>& args, int socket_buffer = 0)
{
    if (t == Transport::pty)
        return Child::on_pty(args, cp437_env);
    if (t == Transport::pipe)
        return Child::over_pipes(args);
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
        throw std::runtime_error("socketpair");
    if (socket_buffer > 0) {
        ::setsockopt(sv[0], SOL_SOCKET, SO_RCVBUF, &socket_buffer, sizeof socket_buffer);
        ::setsockopt(sv[1], SOL_SOCKET, SO_SNDBUF, &socket_buffer, sizeof socket_buffer);
    }
    const int fds[3] = {sv[1], sv[1], STDERR_FILENO};
    Child c = Child::with_descriptors(args, cp437_env, fds, sv[0], sv[0]);
    ::close(sv[1]);
    return c;
}

class OnEveryLine : public ::testing::TestWithParam<Transport> {};

// One key, delivered in pieces: each piece is sent once the reader has read the one
// before and a gap has passed on the line (the gap is what is tested, so it is slept).
struct SplitKey {
    const char* name;
    std::vector<std::string> pieces;
    int gap_ms;
    int page;  // the page it leads to; -1: ignored, nothing written
};

TEST_P(OnEveryLine, AKeySplitAcrossReadsIsTheSameKey)
{
    const Article& a = editors_section.articles[0];
    ASSERT_GE(a.page_count, 3);
    const SplitKey keys[] = {
        {"PgDn in three pieces", {"\x1b[", "6", "~"}, 500, 1},
        {"0 and the scan code of PgDn, Q", {std::string(1, '\0'), "Q"}, 500, 2},
        {"Up in application mode", {"\x1bO", "A"}, 500, 1},
        {"F10, whose scan code is D", {"\x1b[2", "1", "~"}, 300, -1},
        {"Down with a modifier", {"\x1b[1;", "5", "B"}, 200, 2},
        {"0 and the scan code of PgUp, I", {std::string(1, '\0'), "I"}, 500, 1},
    };
    Child c = start_on(GetParam(), brief);
    first_screen(c);
    press(c, "E");
    EXPECT_TRUE(same_bytes(text_out(clear_screen) + page_out(a, 0), press(c, "A")));
    for (const SplitKey& k : keys) {
        for (std::size_t i = 0; i + 1 < k.pieces.size(); ++i) {
            c.send(k.pieces[i]);
            ASSERT_TRUE(c.wait_for_read()) << k.name;
            std::this_thread::sleep_for(std::chrono::milliseconds(k.gap_ms));
        }
        const std::string got = press(c, k.pieces.back());
        EXPECT_TRUE(same_bytes(k.page < 0 ? std::string() : page_out(a, k.page), got)) << k.name;
    }
    // ESC alone, and the rest of a PgDn after the lone-ESC wait: the ESC leaves the
    // article and the rest is dropped, never taken for letters.
    c.send("\x1b");
    ASSERT_TRUE(c.wait_for_read());
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * lone_escape_wait_ms));
    EXPECT_TRUE(same_bytes(screen_out(editors_section.menu), press(c, "[6~")));
    EXPECT_EQ("", printable(press(c, "x")));
    EXPECT_TRUE(same_bytes(text_out(clear_screen) + page_out(a, 0), press(c, "a")));
}

// Sends screens that nobody reads (a menu and back) until one no longer fits the line.
void fill_until_stuck(Child& c)
{
    bool stuck = false;
    for (int i = 0; i < 400 && !stuck; ++i) {
        c.send(i % 2 == 0 ? "E" : "r");
        ASSERT_TRUE(c.wait_for_key_wait()) << "key " << i << ": " << c.syscall_line();
        stuck = c.waiting_to_write();
    }
    ASSERT_TRUE(stuck) << "the line never filled";
}

// A key that does nothing and the key after it, in one write: the second acts,
// since nothing was being shown when it came.
TEST_P(OnEveryLine, AKeyInTheSameReadAsAKeyThatDoesNothingActs)
{
    const Transport t = GetParam();
    std::vector<std::string> reads{"xe", "\re", "\x1b[5~e"};
    if (t == Transport::socket)
        reads.push_back(std::string("\r\0e", 3));  // a telnet client's Enter, then e, in one segment
    Child c = start_on(t, brief);
    first_screen(c);
    for (const std::string& keys : reads) {
        EXPECT_TRUE(same_bytes(screen_out(editors_section.menu), press(c, keys))) << printable(keys);
        EXPECT_TRUE(same_bytes(screen_out(main_menu_screen), press(c, "r"))) << printable(keys);
    }
    // A key that came with one that showed a screen is still dropped.
    EXPECT_TRUE(same_bytes(screen_out(editors_section.menu), press(c, "ea")));
    EXPECT_EQ("", printable(press(c, "x")));
}

// Output that nobody reads fills the line; then the caller goes: the reader must not
// stay blocked in its write.
TEST_P(OnEveryLine, StuckOutputEndsWhenTheCallerGoes)
{
    const Transport t = GetParam();
    Child c = start_on(t, brief, 4608);
    ASSERT_TRUE(c.wait_for_key_wait()) << c.syscall_line();
    c.hold_output();
    ASSERT_NO_FATAL_FAILURE(fill_until_stuck(c));
    const auto since = Clock::now();
    c.close_input();  // end of input; on the terminal a hang-up
    const auto end = c.wait_exit(prompt_bound, since);
    ASSERT_TRUE(end) << "still blocked " << prompt_bound.count() << " ms after the caller went";
    print_figure(std::string("stuck output, then the caller gone, on a ") + name_of(t), *end);
    EXPECT_TRUE(exited_zero(end->status)) << describe_status(end->status);
}

// Output that nobody reads, and a caller who sends nothing more but stays on the
// line: the idle limit still ends the visit, so the node is not held for ever.
TEST_P(OnEveryLine, StuckOutputStillEndsAtTheIdleLimit)
{
    const Transport t = GetParam();
    Child c = start_on(t, {"/0", "--idle", "5s"}, 4608);
    ASSERT_TRUE(c.wait_for_key_wait()) << c.syscall_line();
    c.hold_output();
    ASSERT_NO_FATAL_FAILURE(fill_until_stuck(c));
    const auto end = c.wait_exit(ready_timeout);
    ASSERT_TRUE(end) << "still blocked in its write long past the idle limit: " << c.syscall_line();
    EXPECT_TRUE(exited_zero(end->status)) << describe_status(end->status);
}

INSTANTIATE_TEST_SUITE_P(Lines, OnEveryLine,
                         ::testing::Values(Transport::pty, Transport::pipe, Transport::socket),
                         [](const auto& p) { return std::string(name_of(p.param)); });

// A directory of its own for a child that could write a core file, and core files allowed.
class CoreWatch {
public:
    CoreWatch()
    {
        char templ[] = "/tmp/qp-core-XXXXXX";
        if (!::mkdtemp(templ))
            throw std::runtime_error("mkdtemp");
        dir_ = templ;
        ::getrlimit(RLIMIT_CORE, &saved_limit_);
        rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
        if (::setrlimit(RLIMIT_CORE, &unlimited) != 0) {
            unlimited.rlim_cur = saved_limit_.rlim_max;
            ::setrlimit(RLIMIT_CORE, &unlimited);
        }
        saved_cwd_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (::chdir(dir_.c_str()) != 0)
            throw std::runtime_error("chdir");
    }
    ~CoreWatch()
    {
        if (saved_cwd_ >= 0) {
            [[maybe_unused]] const int r = ::fchdir(saved_cwd_);
            ::close(saved_cwd_);
        }
        ::setrlimit(RLIMIT_CORE, &saved_limit_);
        for (const std::string& f : files())
            ::unlink((dir_ + "/" + f).c_str());
        ::rmdir(dir_.c_str());
    }
    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        if (DIR* d = ::opendir(dir_.c_str())) {
            while (dirent* e = ::readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    names.push_back(e->d_name);
            ::closedir(d);
        }
        return names;
    }

private:
    std::string dir_;
    rlimit saved_limit_{};
    int saved_cwd_ = -1;
};

enum class Stroke { typed, kill_stop_continue };

// Whether a signal is pending for the process, from /proc/PID/status.
bool signal_pending(pid_t pid, int sig)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with("SigPnd:") || line.starts_with("ShdPnd:"))
            if ((std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1)
                return true;
    return false;
}

// Waits until the signal was taken and the program is back in a poll, or stopped.
bool wait_until_handled(Child& c, int sig)
{
    const auto deadline = Clock::now() + ready_timeout;
    const std::string poll_nr = std::to_string(SYS_poll) + " ", ppoll_nr = std::to_string(SYS_ppoll) + " ";
    while (Clock::now() < deadline) {
        // The pending state first: a poll seen after the signal was taken is the one that follows it.
        const bool pending = signal_pending(c.pid(), sig);
        const std::string line = c.syscall_line();
        if (!pending && (line.starts_with(poll_nr) || line.starts_with(ppoll_nr)))
            return true;
        if (c.wait_for_state('T', std::chrono::milliseconds(1)))
            return true;
    }
    return false;
}

struct LineSignal {
    const char* name;
    Stroke how;
    const char* key;  // for Stroke::typed
    bool ends;        // the program ends, status 0
};

void PrintTo(const LineSignal& p, std::ostream* os)
{
    *os << p.name;
}

class SignalsFromTheLine : public ::testing::TestWithParam<LineSignal> {};

// On a terminal where the reader is the session leader, as a door runs.
TEST_P(SignalsFromTheLine, NoKeystrokeStopsKillsOrDumpsIt)
{
    const LineSignal& s = GetParam();
    const CoreWatch cores;
    const termios start = fresh_terminal_settings();
    Child c = Child::on_pty(brief, cp437_env, &start);
    first_screen(c);
    if (s.how == Stroke::typed) {
        c.send(s.key);
    } else {
        // A stop the kernel carries out, or drops in a session with no job control
        // (a door's): either way raw mode is back once the program waits again.
        ::kill(c.pid(), SIGTSTP);
        ASSERT_TRUE(wait_until_handled(c, SIGTSTP)) << c.syscall_line();
        termios between{};
        ASSERT_EQ(0, tcgetattr(c.terminal_fd(), &between));
        EXPECT_EQ(0u, between.c_lflag & (ICANON | ECHO)) << "left in line mode after the stop";
        // A stop shows the cursor and hides it again once it goes on (here at once: the kernel
        // drops the stop in a door's session); the continue hides it again too.
        EXPECT_EQ(printable(std::string(cursor_show) + std::string(cursor_hide)), printable(press(c, "x")))
            << "echoed after the stop";
        ::kill(c.pid(), SIGCONT);
        ASSERT_TRUE(wait_until_handled(c, SIGCONT)) << c.syscall_line();
    }
    if (s.ends) {
        const auto end = c.wait_exit(prompt_bound);
        ASSERT_TRUE(end) << "still running";
        EXPECT_TRUE(exited_zero(end->status)) << describe_status(end->status);
    } else {
        if (s.how == Stroke::typed) {
            ASSERT_TRUE(c.wait_for_key_wait()) << c.syscall_line();
        }
        termios running{};
        ASSERT_EQ(0, tcgetattr(c.terminal_fd(), &running));
        EXPECT_EQ(0u, running.c_lflag & (ICANON | ECHO | ISIG)) << describe_settings(running);
        EXPECT_EQ(s.how == Stroke::typed ? "" : printable(cursor_hide), printable(c.take_output()))
            << "the keystroke drew something";
        EXPECT_EQ("", printable(press(c, "x"))) << "echoed";
        EXPECT_TRUE(same_bytes(screen_out(editors_section.menu), press(c, "E"))) << "keys are no longer read one at a time";
        c.send("I");
        const auto end = c.wait_exit(prompt_bound);
        ASSERT_TRUE(end);
        EXPECT_TRUE(exited_zero(end->status)) << describe_status(end->status);
    }
    termios after{};
    ASSERT_EQ(0, tcgetattr(c.terminal_fd(), &after));
    EXPECT_TRUE(same_settings(start, after)) << describe_settings(after);
    EXPECT_TRUE(cores.files().empty()) << "a file appeared: " << cores.files().front();
}

INSTANTIATE_TEST_SUITE_P(Strokes, SignalsFromTheLine,
                         ::testing::Values(LineSignal{"ctrl_z", Stroke::typed, "\x1a", false},
                                           LineSignal{"ctrl_backslash", Stroke::typed, "\x1c", false},
                                           LineSignal{"ctrl_c", Stroke::typed, "\x03", true},
                                           LineSignal{"kill_tstp_then_cont", Stroke::kill_stop_continue, nullptr, false}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(SignalsFromTheLine, CtrlCEndsItAtEveryKindOfWait)
{
    struct Point {
        const char* name;
        std::vector<std::string> args, keys;
    };
    const Point points[] = {
        {"intro", {}, {}},
        {"help box", {}, {"x", "x", "\x1bOP"}},
        {"pager", brief, {"E", "A"}},
        {"advertisement", brief, {"B", "A"}},
        {"goodbye", {}, {"x", "x", "Q"}},
    };
    for (const Point& p : points) {
        Child c = Child::on_pty(p.args, cp437_env);
        first_screen(c);
        for (const std::string& k : p.keys)
            press(c, k);
        c.send("\x03");
        const auto end = c.wait_exit(prompt_bound);
        ASSERT_TRUE(end) << p.name;
        EXPECT_TRUE(exited_zero(end->status)) << p.name << ": " << describe_status(end->status);
        EXPECT_EQ("", printable(last_output(c))) << p.name;
    }
}

// Every combination of closed standard descriptors, and a door whose only open
// descriptor is its terminal on standard output.
TEST(StandardDescriptors, ClosedOnesAreNullAndAClosedInputEndsAtOnce)
{
    for (int closed = 1; closed < 8; ++closed) {
        const bool in_closed = closed & 1, out_closed = closed & 2, err_closed = closed & 4;
        int in[2], out[2];
        ASSERT_EQ(0, ::pipe2(in, O_CLOEXEC));
        ASSERT_EQ(0, ::pipe2(out, O_CLOEXEC));
        const int fds[3] = {in_closed ? -1 : in[0], out_closed ? -1 : out[1], err_closed ? -1 : STDERR_FILENO};
        Child c = Child::with_descriptors(brief, cp437_env, fds, in[1], out[0]);
        ::close(in[0]);
        ::close(out[1]);
        const std::string what = "closed:" + std::string(in_closed ? " 0" : "") + (out_closed ? " 1" : "") +
                                 (err_closed ? " 2" : "");
        if (!in_closed) {
            ASSERT_TRUE(c.wait_for_key_wait()) << what << ": " << c.syscall_line();
            const std::string first = c.take_output();
            EXPECT_EQ(out_closed ? std::string() : std::string(cursor_hide) + screen_out(main_menu_screen), first) << what;
            c.send("i");
        }
        const auto end = c.wait_exit(prompt_bound);
        ASSERT_TRUE(end) << what << ": still running";
        EXPECT_TRUE(exited_zero(end->status)) << what << ": " << describe_status(end->status);
        if (in_closed) {
            EXPECT_EQ("", printable(c.take_output())) << what << ": wrote before it ended";
        }
    }

    const termios start = fresh_terminal_settings();
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_TRUE(master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0);
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    const int fds[3] = {-1, slave, -1};
    Child c = Child::with_descriptors({}, cp437_env, fds, -1, master);
    const auto end = c.wait_exit(prompt_bound);
    ASSERT_TRUE(end) << "waits with standard input closed: " << c.syscall_line();
    EXPECT_TRUE(exited_zero(end->status)) << describe_status(end->status);
    termios after{};
    ASSERT_EQ(0, tcgetattr(slave, &after));
    EXPECT_TRUE(same_settings(start, after)) << describe_settings(after);
    ::close(slave);
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// Why the program ended reaches whoever watches the line (here the reading log),
// also when a signal ends a wait.
TEST(EndReasons, ReachTheWatcherFromEveryWayOut)
{
    struct Case {
        const char* name;
        int signal;        // sent while it waits; 0: the key below
        const char* key;
        const char* how;   // as the log writes it
        int killed_by;     // 0: exit status 0
    };
    const Case cases[] = {
        {"sigterm", SIGTERM, nullptr, "signal", SIGTERM},
        {"sigint", SIGINT, nullptr, "signal", SIGINT},
        {"sighup", SIGHUP, nullptr, "hang-up", 0},
        {"ctrl_c", 0, "\x03", "ctrl-c", 0},
        {"instant_quit", 0, "I", "I", 0},
    };
    for (const Case& k : cases) {
        char path[] = "/tmp/qp-log-XXXXXX";
        const int fd = ::mkstemp(path);
        ASSERT_GE(fd, 0);
        ::close(fd);
        Child c = Child::over_pipes({"/0", "--log", path});
        first_screen(c);
        if (k.signal)
            ::kill(c.pid(), k.signal);
        else
            c.send(k.key);
        const auto end = c.wait_exit(prompt_bound);
        ASSERT_TRUE(end) << k.name;
        if (k.killed_by) {
            EXPECT_TRUE(WIFSIGNALED(end->status) && WTERMSIG(end->status) == k.killed_by)
                << k.name << ": " << describe_status(end->status);
        } else {
            EXPECT_TRUE(exited_zero(end->status)) << k.name << ": " << describe_status(end->status);
        }
        std::ifstream in(path);
        std::string line, last;
        while (std::getline(in, line))
            last = line;
        ::unlink(path);
        EXPECT_NE(std::string::npos, last.find(std::string(" end how=") + k.how + " ")) << k.name << ": " << last;
    }
}

}  // namespace
}  // namespace e2e
