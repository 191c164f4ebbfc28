// The built reader as a door sees it: standard input and output are pipes and
// there is no controlling terminal. Bytes are keys as they come.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "content/issue.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/expected_output.h"

namespace e2e {
namespace {

// Runs the built reader as a child on pipes and compares the bytes it writes at each wait with the
// stored screens. A test takes the opening output with first_screen, then uses press for a key
// that leads to another wait. A key that ends the program goes through send, then wait_exit, and
// last_output yields what came after the last screen taken. The parameterised suites reuse these
// steps for command-line switches, for end of input at each wait point and for output that fails.
const std::vector<std::string> brief{"/0"};

// The ending shared by every normal quit here. Quitting from page one adds attribute_reset after
// it; quitting from a section menu does not, so callers append that themselves.
std::string closing_out()
{
    return screen_out(closing_verse) + screen_out(closing_reset);
}

TEST(Pipes, WholeTourWritesTheStoredScreensWithCrLf)
{
    // The tour compares pages 0 and 1 of this article, hence the check for at least two pages.
    const Article& first = editors_section.articles[0];
    ASSERT_GE(first.page_count, 2);
    // The position of a letter in ad_keys is also the index of its advertisement in
    // ads_section.ads.
    const std::size_t j = ad_keys.find('J');

    Child c = Child::over_pipes({});
    EXPECT_TRUE(same_bytes(screen_out(intro_screens[0]), first_screen(c)));
    EXPECT_TRUE(same_bytes(screen_out(intro_screens[1]), press(c, "x")));
    EXPECT_TRUE(same_bytes(screen_out(main_menu_screen), press(c, "x")));
    EXPECT_TRUE(same_bytes(screen_out(editors_section.menu), press(c, "E")));
    // Opening an article from a section menu clears the screen before page 0; the turn to page 1
    // below is expected without that prefix.
    EXPECT_TRUE(same_bytes(text_out("\x1b[2J") + page_out(first, 0), press(c, "a")));
    EXPECT_TRUE(same_bytes(page_out(first, 1), press(c, "d")));
    EXPECT_TRUE(same_bytes(screen_out(editors_section.menu), press(c, "\x1b")));
    EXPECT_TRUE(same_bytes(screen_out(main_menu_screen), press(c, "r")));
    EXPECT_TRUE(same_bytes(page_out(news_article.article, 0), press(c, "N")));
    EXPECT_TRUE(same_bytes(page_out(news_article.article, news_article.article.page_count - 1), press(c, "L")));
    // D on the last page leaves the article. This one was opened from page one with N, so it
    // returns there and not to a section menu.
    EXPECT_TRUE(same_bytes(screen_out(main_menu_screen), press(c, "D")));
    EXPECT_TRUE(same_bytes(screen_out(ads_section.menu), press(c, "b")));
    EXPECT_TRUE(same_bytes(screen_out(ads_section.ads[j]), press(c, "J")));
    // Q dismisses the advertisement and is not taken as a command.
    EXPECT_TRUE(same_bytes(screen_out(ads_section.menu), press(c, "Q")));
    EXPECT_TRUE(same_bytes(screen_out(goodbye_screens[0]), press(c, "q")));
    EXPECT_TRUE(same_bytes(screen_out(goodbye_screens[1]), press(c, "x")));
    // Sent with send because this key ends the reader: there is no further wait for press to
    // reach.
    c.send("x");
    const auto end = c.wait_exit(prompt_bound);
    ASSERT_TRUE(end);
    EXPECT_TRUE(exited_zero(end->status)) << describe_status(end->status);
    // Q at a section menu: one reset only.
    EXPECT_TRUE(same_bytes(closing_out(), last_output(c)));
}

TEST(Pipes, QuitAtPageOneEndsWithTwoResets)
{
    Child c = Child::over_pipes(brief);
    EXPECT_TRUE(same_bytes(screen_out(main_menu_screen), first_screen(c)));
    c.send("Q");
    const auto end = c.wait_exit(prompt_bound);
    ASSERT_TRUE(end);
    EXPECT_TRUE(exited_zero(end->status)) << describe_status(end->status);
    const std::string out = last_output(c);
    EXPECT_TRUE(same_bytes(closing_out() + screen_out(attribute_reset), out));
    // Pins the two resets as literal bytes, so a change in the stored screens cannot alter both
    // sides of the comparison unnoticed.
    EXPECT_TRUE(out.ends_with("\x1b[0;m\r\n\x1b[0;m\r\n")) << printable(out);
}

TEST(Pipes, InstantQuitWritesNothing)
{
    for (const char* key : {"I", "i"}) {
        Child c = Child::over_pipes(brief);
        // Takes page one out of the way, so that last_output below holds only what follows the
        // key.
        first_screen(c);
        c.send(key);
        const auto end = c.wait_exit(prompt_bound);
        ASSERT_TRUE(end) << key;
        EXPECT_TRUE(exited_zero(end->status)) << describe_status(end->status);
        EXPECT_EQ("", printable(last_output(c))) << key;
    }
}

TEST(Pipes, GoodbyeScreensTakeKeysAlreadyTyped)
{
    // Started without /0, because in brief mode Q at page one goes straight to the closing text
    // with no goodbye screens.
    Child c = Child::over_pipes({});
    first_screen(c);
    press(c, "x");
    press(c, "x");
    c.send("Qxy");  // one read: Q, then a key already waiting for each goodbye screen
    const auto end = c.wait_exit(prompt_bound);
    ASSERT_TRUE(end);
    EXPECT_TRUE(exited_zero(end->status)) << describe_status(end->status);
    EXPECT_TRUE(same_bytes(screen_out(goodbye_screens[0]) + screen_out(goodbye_screens[1]) + closing_out() +
                               screen_out(attribute_reset),
                           last_output(c)));
}

TEST(Pipes, KeysTypedBeforeTheWaitAreDiscarded)
{
    // In the pipe before the program starts: typed while page one was being written.
    Child c = Child::over_pipes(brief, Stdout::pipe, "EQ");
    // Had E been kept, the section menu would follow page one here; had Q been kept, the reader
    // would have ended before the E pressed next.
    EXPECT_TRUE(same_bytes(screen_out(main_menu_screen), first_screen(c)));
    EXPECT_TRUE(same_bytes(screen_out(editors_section.menu), press(c, "E")));
}

TEST(Pipes, PageTurnIsOneOrTwoWrites)
{
    const Article& news = news_article.article;
    Child c = Child::over_pipes(brief);
    first_screen(c);
    press(c, "N");
    // N has already drawn page 0, so the loop makes page_count - 1 turns and stops on the last
    // page, where another D would leave the article.
    for (int page = 1; page < news.page_count; ++page) {
        // syscw is the kernel's count of write calls by the process; the difference around one
        // press is the cost of that page turn.
        const long before = c.io_counter("syscw");
        EXPECT_TRUE(same_bytes(page_out(news, page), press(c, "D")));
        const long writes = c.io_counter("syscw") - before;
        EXPECT_GE(writes, 1) << "page " << page;
        EXPECT_LE(writes, 2) << "page " << page;
    }
}

struct SwitchCase {
    const char* name;
    std::vector<std::string> args;
    bool brief;
};

void PrintTo(const SwitchCase& p, std::ostream* os)
{
    *os << p.name;
}

class BriefSwitch : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(BriefSwitch, OnlyAnExactFirstArgumentLeavesOutTheIntro)
{
    Child c = Child::over_pipes(GetParam().args);
    const Screen& first = GetParam().brief ? main_menu_screen : intro_screens[0];
    // The first screen alone tells the modes apart: page one in brief mode, the first intro screen
    // otherwise.
    EXPECT_TRUE(same_bytes(screen_out(first), first_screen(c)));
}

INSTANTIATE_TEST_SUITE_P(Args, BriefSwitch,
                         ::testing::Values(SwitchCase{"none", {}, false},
                                           SwitchCase{"brief", {"/0"}, true},
                                           SwitchCase{"brief_and_more", {"/0", "x", "/1"}, true},
                                           SwitchCase{"longer", {"/00"}, false},
                                           SwitchCase{"letter_o", {"/O"}, false},
                                           SwitchCase{"no_slash", {"0"}, false},
                                           SwitchCase{"second_only", {"x", "/0"}, false},
                                           SwitchCase{"empty", {""}, false}),
                         [](const auto& p) { return std::string(p.param.name); });

struct WaitPoint {
    const char* name;
    bool brief;
    // For example, goodbye_one sends x, x to pass both intro screens, then Q at page one, and
    // stops at the first goodbye screen.
    std::vector<std::string> keys;  // each sent at one wait, to reach this one
};

const std::vector<WaitPoint> wait_points = {
    {"intro_one", false, {}},
    {"intro_two", false, {"x"}},
    {"page_one", true, {}},
    {"section_menu", true, {"E"}},
    {"pager", true, {"E", "A"}},
    {"advertisement", true, {"B", "A"}},
    {"ad_menu", true, {"B"}},
    {"goodbye_one", false, {"x", "x", "Q"}},
    {"goodbye_two", false, {"x", "x", "Q", "x"}},
};

// Reaches the wait point and returns the child waiting there.
Child at_wait_point(const WaitPoint& w, Stdout out = Stdout::pipe)
{
    Child c = Child::over_pipes(w.brief ? brief : std::vector<std::string>{}, out);
    // Must come before the keys, since input that arrives before the first wait is discarded.
    first_screen(c);
    for (const std::string& key : w.keys)
        press(c, key);
    return c;
}

void PrintTo(const WaitPoint& p, std::ostream* os)
{
    *os << p.name;
}

class EndOfInput : public ::testing::TestWithParam<WaitPoint> {};

TEST_P(EndOfInput, EndsPromptlyWithStatusZeroAndLittleCpu)
{
    Child c = at_wait_point(GetParam());
    // A failure inside at_wait_point cannot stop this test by itself, so it is checked here before
    // timing a child that may be at the wrong place.
    ASSERT_FALSE(HasFailure());
    const auto since = Clock::now();
    c.close_input();
    const auto end = c.wait_exit(prompt_bound, since);
    ASSERT_TRUE(end) << "still running " << prompt_bound.count() << " ms after end of input";
    print_figure(std::string("end of input at ") + GetParam().name, *end);
    EXPECT_TRUE(exited_zero(end->status)) << describe_status(end->status);
    // A reader that kept retrying a read at end of input would use up processor time; this bound
    // catches that even if it ends in time.
    EXPECT_LT(end->cpu_ms, cpu_bound_ms);
    EXPECT_EQ("", printable(last_output(c)));
}

INSTANTIATE_TEST_SUITE_P(WaitPoints, EndOfInput, ::testing::ValuesIn(wait_points),
                         [](const auto& p) { return std::string(p.param.name); });

struct OutputFault {
    const char* name;
    Stdout out;
};

void PrintTo(const OutputFault& p, std::ostream* os)
{
    *os << p.name;
}

class BrokenOutput : public ::testing::TestWithParam<OutputFault> {};

TEST_P(BrokenOutput, KeepsAnsweringKeysAndEndsWhenInputEnds)
{
    // The output cannot be compared here, so progress is judged by the child returning to its key
    // wait and by its count of write calls.
    Child c = Child::over_pipes(brief, GetParam().out);
    ASSERT_TRUE(c.wait_for_key_wait()) << c.syscall_line();
    // Each key must bring the reader back to a wait, having tried to write its answer
    // (all but F1, which in brief mode draws nothing).
    const std::string f1("\0;", 2);
    // The order keeps the reader running: Escape and R lead back to page one, B and A open an
    // advertisement, and Q only dismisses it. F1 is NUL and a semicolon, built with an explicit
    // length because a plain C string would end at the NUL.
    for (const std::string& k : std::vector<std::string>{"E", "A", "D", "U", "\x1b", "R", "B", "A", "Q", f1}) {
        const long writes = c.io_counter("syscw");
        c.send(k);
        ASSERT_TRUE(c.wait_for_key_wait()) << "after " << printable(k) << ": " << c.syscall_line();
        if (k != f1) {
            EXPECT_GT(c.io_counter("syscw"), writes) << "nothing written for " << printable(k);
        }
    }
    const auto since = Clock::now();
    c.close_input();
    const auto end = c.wait_exit(prompt_bound, since);
    ASSERT_TRUE(end);
    print_figure(std::string("end of input, output ") + GetParam().name, *end);
    EXPECT_TRUE(exited_zero(end->status)) << describe_status(end->status);
}

// The two faults differ: writing to a pipe with no reader raises SIGPIPE, which kills a process by
// default, while /dev/full just fails each write with ENOSPC.
INSTANTIATE_TEST_SUITE_P(Faults, BrokenOutput,
                         ::testing::Values(OutputFault{"closed_pipe", Stdout::closed_pipe},
                                           OutputFault{"dev_full", Stdout::dev_full}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace e2e
