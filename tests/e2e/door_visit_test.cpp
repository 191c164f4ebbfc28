// The built reader as a door on one line: the window check on a small pty, the
// ASCII-only caller, limits and start-up faults of the dropfile and the socket.

#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "content/catalogue.h"
#include "content/issue.h"
#include "tests/e2e/door_line.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/expected_output.h"

namespace e2e {
namespace {

const std::vector<std::string> utf8_env{"LANG=C.UTF-8", "TERM=xterm"};
constexpr std::string_view resize_request = "\x1b[8;25;80t";

std::string intro_as_seen()
{
    return to_utf8(screen_out(catalogue.intro[0]));
}

TEST(Window, SmallPtyIsAskedToGrowThenToldAndGoesOnOnceItFits)
{
    Process door = Process::start_on_pty({QUILLPOST_BIN}, utf8_env, 80, 24);
    ASSERT_TRUE(door.read_until("this one is 80 x 24.")) << printable(door.output());
    const std::string first = door.take_output();
    EXPECT_EQ(0u, first.find(resize_request)) << "the request comes first: " << printable(first);
    EXPECT_NE(std::string::npos, first.find("C  to read anyway"));
    EXPECT_EQ(std::string::npos, first.find(intro_as_seen().substr(0, 40)));

    long mark = -1;
    ASSERT_TRUE(wait_for_input_wait(door.pid(), mark));
    door.resize(70, 20);  // still too small: the notice again, with the new size
    ASSERT_TRUE(door.read_until("this one is 70 x 20.")) << printable(door.output());
    ASSERT_TRUE(wait_for_input_wait(door.pid(), mark));
    door.take_output();
    door.resize(80, 25);
    ASSERT_TRUE(door.read_until(intro_as_seen())) << printable(door.output());
    EXPECT_TRUE(wait_for_input_wait(door.pid(), mark)) << "the intro waits for a key";
}

TEST(Window, CReadsAnywayQLeavesAndBigOrUnknownGoesStraightOn)
{
    {
        Process door = Process::start_on_pty({QUILLPOST_BIN, "/0"}, utf8_env, 60, 40);
        ASSERT_TRUE(door.read_until("this one is 60 x 40."));
        long mark = -1;
        ASSERT_TRUE(wait_for_input_wait(door.pid(), mark));
        door.take_output();
        door.send("x");  // no use here
        ASSERT_TRUE(wait_for_input_wait(door.pid(), mark));
        door.send("c");
        ASSERT_TRUE(door.read_until(to_utf8(screen_out(catalogue.page_one))));
    }
    {
        Process door = Process::start_on_pty({QUILLPOST_BIN}, utf8_env, 40, 10);
        ASSERT_TRUE(door.read_until("this one is 40 x 10."));
        long mark = -1;
        ASSERT_TRUE(wait_for_input_wait(door.pid(), mark));
        door.send("Q");
        const auto end = door.wait_exit();
        ASSERT_TRUE(end);
        EXPECT_TRUE(exited_zero(*end)) << describe_status(*end);
    }
    {
        // A terminal that grows when asked: no notice at all.
        Process door = Process::start_on_pty({QUILLPOST_BIN}, utf8_env, 80, 24);
        ASSERT_TRUE(door.read_until(resize_request));
        door.resize(80, 25);
        ASSERT_TRUE(door.read_until(intro_as_seen()));
        EXPECT_EQ(std::string::npos, door.output().find("this one is")) << printable(door.output());
    }
    for (const auto& [columns, rows] : {std::pair{132, 50}, std::pair{0, 0}}) {
        Process door = Process::start_on_pty({QUILLPOST_BIN}, utf8_env, columns, rows);
        ASSERT_TRUE(door.read_until(intro_as_seen())) << columns << "x" << rows;
        EXPECT_EQ(std::string::npos, door.output().find(resize_request)) << columns << "x" << rows;
    }
}

TEST(Visit, AnAsciiOnlyCallerIsToldAndLeavesAtAKey)
{
    const std::string dir = make_temp_folder("qp-ascii");
    write_text(dir + "/DOOR32.SYS", door32_text(0, 0, "Plain Reader", "", 30, 0, 2));
    write_text(dir + "/DOOR.SYS", [] {
        std::string t = "COM0:\n38400\n8\n5\n38400\nY\nN\nY\nY\nPlain Reader\n";
        for (int line = 11; line <= 52; ++line)
            t += line == 18 ? "600\n" : line == 19 ? "10\n" : line == 20 ? "NG\n" : "x\n";
        return t;
    }());
    for (const char* file : {"/DOOR32.SYS", "/DOOR.SYS"}) {
        const std::string log = dir + file + ".log";
        Child c = Child::over_pipes({"--dropfile", dir + file, "--log", log});
        ASSERT_TRUE(c.wait_for_key_wait()) << c.syscall_line();
        const std::string shown = c.take_output();  // plain text: not even the cursor is hidden
        EXPECT_EQ(0u, shown.find("Quillpost Magazine needs an ANSI terminal: 80 x 25, code page 437.\r\n")) << shown;
        for (unsigned char b : shown)
            EXPECT_TRUE(b == '\r' || b == '\n' || (b >= 0x20 && b < 0x7F)) << "plain text only: " << printable(shown);
        c.send("x");
        const auto end = c.wait_exit(prompt_bound);
        ASSERT_TRUE(end);
        EXPECT_TRUE(exited_zero(end->status)) << describe_status(end->status);
        EXPECT_EQ("", printable(c.take_output())) << "nothing after the notice";
        EXPECT_NE(std::string::npos, read_text(log).find(" end how=ascii minutes=0")) << read_text(log);
    }
}

TEST(Visit, LimitsEndTheVisitWithTheirNoticeAndStatusZero)
{
    const struct { const char* name; bool pty; std::vector<std::string> args; std::string notice; } cases[] = {
        {"time", false, {"/0", "--time-limit", "2s", "--idle", "0"}, std::string(time_up_notice)},
        {"idle", false, {"/0", "--idle=1s"}, idle_notice("1 second")},
        {"time on a terminal", true, {"/0", "--time-limit", "1s"}, std::string(time_up_notice)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const termios before = fresh_terminal_settings();
        Child child = c.pty ? Child::on_pty(c.args, utf8_env) : Child::over_pipes(c.args);
        const auto since = Clock::now();
        const auto end = child.wait_exit(ready_timeout);
        ASSERT_TRUE(end) << "still running";
        EXPECT_TRUE(exited_zero(end->status)) << describe_status(end->status);
        EXPECT_GE(end->ms_to_exit, 900.0);
        const std::string out = child.take_output();
        // The notice is the last thing written: no line break after it scrolls the screen.
        const std::string tail = out.substr(out.rfind("\x1b[25;1H"));
        EXPECT_TRUE(same_bytes(c.notice + std::string(cursor_show), tail));
        EXPECT_EQ(std::string::npos, out.find('\a')) << "no bell for a limit of a minute or less";
        std::printf("[  figure  ] %s limit: ended %.0f ms after the start, CPU %.1f ms\n", c.name,
                    ms_between(since, Clock::now()), end->cpu_ms);
        EXPECT_LT(end->cpu_ms, cpu_bound_ms) << "no polling while it waits";
        if (c.pty) {
            termios after{};
            ASSERT_EQ(0, tcgetattr(child.terminal_fd(), &after));
            EXPECT_TRUE(same_settings(before, after)) << "terminal restored: " << describe_settings(after);
        }
    }
}

TEST(Visit, TheLogFollowsTheVisit)
{
    const std::string dir = make_temp_folder("qp-log");
    const std::string log = dir + "/reading.log";
    const Article& news = std::get<const DirectArticle*>(catalogue_find('N')->section)->article;
    ASSERT_GE(news.page_count, 3);
    Child c = Child::over_pipes({"--log", log});
    first_screen(c);
    for (const char* key : {"x", "x", "\x1bOP", "x", "b", "A", "x", "R", "n", "L", "\x1b", "I"}) {
        c.send(key);
        if (std::string_view(key) != "I") {
            ASSERT_TRUE(c.wait_for_key_wait()) << "after " << printable(key);
        }
    }
    const auto end = c.wait_exit(prompt_bound);
    ASSERT_TRUE(end);
    EXPECT_TRUE(exited_zero(end->status)) << describe_status(end->status);
    std::vector<std::string> events;
    const std::string text = read_text(log);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t nl = text.find('\n', at);
        const std::string line = text.substr(at, nl - at);
        const std::string prefix = " node=- caller=- ";
        EXPECT_EQ(25u, line.find(prefix)) << line;
        const std::size_t visit = line.rfind(" visit=");
        ASSERT_NE(std::string::npos, visit) << line;
        EXPECT_EQ(text.substr(text.find(" visit="), text.find('\n') - text.find(" visit=")), line.substr(visit))
            << "one visit, one id";
        events.push_back(line.substr(25 + prefix.size(), visit - 25 - prefix.size()));
        at = nl + 1;
    }
    const std::vector<std::string> want{
        "start transport=pipe charset=cp437 window=0x0 chosen-by=default",  // F1 shows nothing on a pipe: no help line
        "section key=B label=\"BBS Kioskring Ads\"",
        "ad letter=A",
        "section key=N label=\"Kioskring News\"",
        "article title=\"" + std::string(news.title) + "\" pages=2/" + std::to_string(news.page_count),
        "end how=I minutes=0",
    };
    EXPECT_EQ(want, events);
}

// The time a key wait may last: poll's timeout, -1 for none; nullopt where the
// wait is no poll(2) (architectures that have only ppoll).
std::optional<long> wait_timeout_ms(const std::string& syscall_line)
{
    std::istringstream in(syscall_line);
    long nr = -1;
    unsigned long fds = 0, count = 0, timeout = 0;
    in >> nr >> std::hex >> fds >> count >> timeout;
#ifdef SYS_poll
    if (nr == SYS_poll)
        return static_cast<int>(static_cast<unsigned>(timeout));
#endif
    return std::nullopt;
}

TEST(Visit, AKeyWaitLastsUntilTheNearestLimitOnly)
{
    const std::string dir = make_temp_folder("qp-defaults");
    write_text(dir + "/door32.sys", door32_text(0, 0, "A", "B", 30, 1, 1));
    const long minute = 60'000;
    const struct { const char* name; bool pty; std::vector<std::string> args; long want; } cases[] = {
        {"pipe: idle 10m by default", false, {"/0"}, 9 * minute},
        {"pipe, idle off", false, {"/0", "--idle", "0"}, -1},
        {"pipe, time 30m, idle off", false, {"/0", "--time-limit=30m", "--idle=0"}, 29 * minute},
        {"pipe, time 3m, idle 10m", false, {"/0", "--time-limit=3m"}, 2 * minute},
        {"terminal: no idle by default", true, {"/0"}, -1},
        {"terminal, idle 5m", true, {"/0", "--idle", "300s"}, 4 * minute},
        {"terminal with a dropfile: a door", true, {"/0", "--dropfile", dir + "/door32.sys"}, 9 * minute},
        {"dropfile's 30m and a longer limit", true, {"/0", "--dropfile", dir + "/door32.sys", "--time-limit", "90m",
                                                     "--idle", "0"}, 29 * minute},
    };
    for (const auto& c : cases) {
        Child child = c.pty ? Child::on_pty(c.args, utf8_env) : Child::over_pipes(c.args);
        ASSERT_TRUE(child.wait_for_key_wait()) << c.name << ": " << child.syscall_line();
        const std::optional<long> timeout = wait_timeout_ms(child.syscall_line());
        if (!timeout)
            GTEST_SKIP() << "key waits are no poll(2) here";
        const long got = *timeout;
        if (c.want < 0)
            EXPECT_EQ(-1, got) << c.name;
        else
            EXPECT_TRUE(got <= c.want && got > c.want - 20000) << c.name << ": " << got << " ms";
    }
}

TEST(Visit, ABellRingsAMinuteBeforeALimitAndKeysPutOffTheIdleOne)
{
    // With a 61 s limit the bell is due 1 s after the start; until then no wait is a key wait.
    {
        const auto since = Clock::now();
        Child c = Child::over_pipes({"/0", "--time-limit", "61s", "--idle", "0"});
        ASSERT_TRUE(c.read_until_suffix("\a")) << "no bell";
        EXPECT_GE(ms_between(since, Clock::now()), 900.0);
    }
    {
        Child c = Child::over_pipes({"/0", "--idle", "61s"});
        ASSERT_TRUE(c.read_until_suffix("\a")) << "no bell";
        ASSERT_TRUE(c.wait_for_key_wait());
        c.take_output();
        const auto key_sent = Clock::now();
        c.send("x");  // no use at page one, but the caller is there
        ASSERT_TRUE(c.read_until_suffix("\a")) << "no second bell";
        EXPECT_GE(ms_between(key_sent, Clock::now()), 900.0) << "the idle clock started again at the key";
        EXPECT_EQ("\a", c.take_output());
    }
}

}  // namespace
}  // namespace e2e
