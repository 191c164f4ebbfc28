// The built reader on a pseudo-terminal of its own, its controlling terminal:
// raw mode and its undoing on every way out, hang-up, key sequences, character set.

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "content/issue.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/expected_output.h"

namespace e2e {
namespace {

const std::vector<std::string> brief{"/0"};
// Both variables matter: the locale asks for UTF-8, and the terminal type is not one that
// overrides it. Expected screens in tests using this environment therefore go through to_utf8.
const std::vector<std::string> utf8_env{"LANG=C.UTF-8", "TERM=xterm"};

// The settings a fresh pseudo-terminal has: cooked, echo, CR LF on output.
termios cooked_settings()
{
    return fresh_terminal_settings();
}

// Serves as a starting state that is already raw, to tell putting back what was found from setting
// a usual cooked mode.
termios raw_settings()
{
    termios t = cooked_settings();
    cfmakeraw(&t);
    return t;
}

// Also called after the child has ended, so the terminal descriptor has to stay open until the
// Child is destroyed.
termios settings_of(const Child& c)
{
    termios t{};
    EXPECT_EQ(0, tcgetattr(c.terminal_fd(), &t));
    return t;
}

enum class Way { key, kill, typed_interrupt };

// Only the field that belongs to the chosen way is read; the other is left null or 0 in the table.
struct WayOut {
    const char* name;
    bool start_raw;
    Way way;
    const char* key;  // for Way::key
    int signal;       // for Way::kill: SIGHUP ends it with status 0, the others by the same signal
};

void PrintTo(const WayOut& p, std::ostream* os)
{
    *os << p.name;
}

class WaysOut : public ::testing::TestWithParam<WayOut> {};

TEST_P(WaysOut, TerminalIsRawWhileRunningAndAsFoundAfter)
{
    const WayOut& w = GetParam();
    const termios start = w.start_raw ? raw_settings() : cooked_settings();
    Child c = Child::on_pty(brief, utf8_env, &start);
    first_screen(c);  // the cursor hidden
    const termios running = settings_of(c);
    EXPECT_EQ(0u, running.c_lflag & (ICANON | ECHO | ISIG)) << "no line editing, no echo, no signals from keys";
    EXPECT_EQ(0u, running.c_iflag & (IXON | ICRNL)) << "no flow control, CR stays CR";
    EXPECT_EQ(0u, running.c_oflag & OPOST) << "bytes go out as written";

    const auto since = Clock::now();
    int want_signal = 0;
    switch (w.way) {
    case Way::key: c.send(w.key); break;
    case Way::kill: ::kill(c.pid(), w.signal); want_signal = w.signal == SIGHUP ? 0 : w.signal; break;
    case Way::typed_interrupt: c.send("\x03"); break;  // Ctrl-C is a key that ends it, status 0
    }
    const auto end = c.wait_exit(prompt_bound, since);
    ASSERT_TRUE(end) << "still running";
    print_figure(std::string("way out: ") + w.name, *end);
    if (want_signal) {
        EXPECT_TRUE(WIFSIGNALED(end->status) && WTERMSIG(end->status) == want_signal)
            << describe_status(end->status);
    } else {
        EXPECT_TRUE(exited_zero(end->status)) << describe_status(end->status);
    }
    const termios after = settings_of(c);
    EXPECT_TRUE(same_settings(start, after)) << "before " << describe_settings(start) << "\nafter  "
                                             << describe_settings(after);
    last_output(c);  // the cursor shown again
}

// A reader that always put back cooked settings would pass the cases that start cooked and fail
// the three that start raw.
INSTANTIATE_TEST_SUITE_P(
    Ways, WaysOut,
    ::testing::Values(WayOut{"quit", false, Way::key, "Q", 0}, WayOut{"instant_quit", false, Way::key, "i", 0},
                      WayOut{"sigterm", false, Way::kill, nullptr, SIGTERM},
                      WayOut{"typed_interrupt", false, Way::typed_interrupt, nullptr, 0},
                      WayOut{"sighup", false, Way::kill, nullptr, SIGHUP},
                      WayOut{"quit_from_raw", true, Way::key, "Q", 0},
                      WayOut{"sigterm_from_raw", true, Way::kill, nullptr, SIGTERM},
                      WayOut{"sigint_from_raw", true, Way::kill, nullptr, SIGINT}),
    [](const auto& p) { return std::string(p.param.name); });

struct HangUpPoint {
    const char* name;
    bool brief;
    std::vector<std::string> keys;
};

void PrintTo(const HangUpPoint& p, std::ostream* os)
{
    *os << p.name;
}

class HangUp : public ::testing::TestWithParam<HangUpPoint> {};

// Closing the master side hangs up the terminal, so the reader may meet a SIGHUP, a failing read
// or both. Whichever it notices first, it has to end with status 0. The output is not checked, as
// the side it would be read from is gone.
TEST_P(HangUp, ClosedMasterEndsItPromptlyWithStatusZero)
{
    const HangUpPoint& h = GetParam();
    Child c = Child::on_pty(h.brief ? brief : std::vector<std::string>{}, utf8_env);
    first_screen(c);
    for (const std::string& key : h.keys)
        press(c, key);
    // A failure on the way here means the child may be waiting somewhere else, so the hang-up
    // would test the wrong point.
    ASSERT_FALSE(HasFailure());
    const auto since = Clock::now();
    c.close_input();
    const auto end = c.wait_exit(prompt_bound, since);
    ASSERT_TRUE(end) << "still running " << prompt_bound.count() << " ms after the hang-up";
    print_figure(std::string("hang-up at ") + h.name, *end);
    EXPECT_TRUE(exited_zero(end->status)) << describe_status(end->status);
    // Catches a reader that spins on a terminal whose reads no longer block.
    EXPECT_LT(end->cpu_ms, cpu_bound_ms);
}

INSTANTIATE_TEST_SUITE_P(WaitPoints, HangUp,
                         ::testing::Values(HangUpPoint{"page_one", true, {}},
                                           HangUpPoint{"pager", true, {"E", "A"}},
                                           HangUpPoint{"help_box", false, {"x", "x", "\x1bOP"}},
                                           HangUpPoint{"advertisement", true, {"B", "A"}},
                                           HangUpPoint{"goodbye", false, {"x", "x", "Q"}}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Pty, PagerIgnoresExtendedKeysAndLeavesOnALoneEscape)
{
    const Article& first = editors_section.articles[0];
    // The test goes as far as page index 2.
    ASSERT_GE(first.page_count, 3);
    // The page as this terminal receives it: stored bytes converted to UTF-8, then the prompt. The
    // clear-screen sequence is left out because only opening the article sends it.
    const auto page = [&](int i) { return to_utf8(screen_out(first.pages[i])) + text_out(pager_prompt); };

    Child c = Child::on_pty(brief, utf8_env);
    first_screen(c);
    press(c, "E");
    EXPECT_TRUE(same_bytes(text_out("\x1b[2J") + page(0), press(c, "A")));
    EXPECT_TRUE(same_bytes(page(1), press(c, "D")));
    // F1, function keys, Ins and Del, modifier forms, an unknown and an over-long sequence:
    // each is one key that the pager ignores, and no byte of it is read as a letter.
    // F8 and F10 have the scan codes of B and D.
    for (const char* key : {"\x1bOP", "\x1b[19~", "\x1b[21~", "\x1b[2~", "\x1b[3;5~", "\x1b[5;9Z",
                            "\x1b[1;2;3;4;5;6;7;8L", "\x1b[[A"})
        EXPECT_EQ("", printable(press(c, key))) << "for " << printable(key);
    // The ignored keys must have left the pager at index 1, so one step forward shows index 2.
    EXPECT_TRUE(same_bytes(page(2), press(c, "d"))) << "the pager lost its page";
    // The page and cursor keys of a real terminal turn pages.
    EXPECT_TRUE(same_bytes(page(1), press(c, "\x1b[5~")));
    EXPECT_TRUE(same_bytes(page(2), press(c, "\x1bOB")));
    // Together the three keys go from page 2 to 1, to 2 and back to 1. This last one is Ctrl with
    // cursor left: it ends in D yet turns back, so its final byte is not taken as the letter that
    // turns forward.
    EXPECT_TRUE(same_bytes(page(1), press(c, "\x1b[1;5D")));

    // A lone ESC is also the start of every longer sequence, so the reader must wait a moment
    // before it can take it as a key. The time printed includes that wait and is not checked
    // against a limit.
    const auto sent = Clock::now();
    EXPECT_TRUE(same_bytes(to_utf8(screen_out(editors_section.menu)), press(c, "\x1b")));
    std::printf("[  figure  ] lone ESC to the section menu: %.1f ms\n", ms_between(sent, Clock::now()));
}

TEST(Pty, ASequenceCutOffIsAnUnknownKeyOrEndsWithTheHangUp)
{
    Child c = Child::on_pty(brief, utf8_env);
    first_screen(c);
    // Left unfinished, it ends after the decoder's wait as a key that page one ignores.
    EXPECT_EQ("", printable(press(c, "\x1b[1;")));
    c.send("\x1b[2");
    // Waits until the bytes have been read, so that the hang-up finds them in the decoder and not
    // still queued in the terminal.
    ASSERT_TRUE(c.wait_for_read());
    c.close_input();  // with the sequence still held
    const auto end = c.wait_exit(prompt_bound);
    ASSERT_TRUE(end);
    EXPECT_TRUE(exited_zero(end->status)) << describe_status(end->status);
}

// The utf8 field is the expected outcome, not an input; the child sees only env.
struct CharsetCase {
    const char* name;
    std::vector<std::string> env;
    bool utf8;
};

void PrintTo(const CharsetCase& p, std::ostream* os)
{
    *os << p.name;
}

class Charset : public ::testing::TestWithParam<CharsetCase> {};

// Page one on standard output, and the help box on /dev/tty, in the character set the rule picks.
TEST_P(Charset, ScreensAndHelpBoxGoOutInTheChosenCharacterSet)
{
    const CharsetCase& cs = GetParam();
    // Turns stored bytes into the form this case expects: converted for UTF-8, unchanged
    // otherwise.
    const auto enc = [&](std::string_view b) { return cs.utf8 ? to_utf8(b) : std::string(b); };
    // Started without "/0", because brief mode has no help box.
    Child c = Child::on_pty({}, cs.env);
    first_screen(c);
    press(c, "x");
    EXPECT_TRUE(same_bytes(enc(screen_out(main_menu_screen)), press(c, "x")));

    const std::string box = press(c, "\x1bOP");
    const std::string_view help(welcome_help_text, help_text_size);
    // Bytes below 0x80 are the same in both character sets and would prove nothing, so the first
    // higher one is looked for. The cast is needed because plain char may be signed, and then no
    // value would reach 0x80.
    const auto high = std::find_if(help.begin(), help.end(), [](char ch) { return static_cast<unsigned char>(ch) >= 0x80; });
    ASSERT_NE(high, help.end()) << "the welcome text has no frame";
    const std::string raw(1, *high);
    // The box has to contain that byte in the chosen form, and the next check rules out the other
    // form. Either check alone would let a mixture of the two through.
    EXPECT_NE(std::string::npos, box.find(enc(raw))) << printable(box.substr(0, 200));
    EXPECT_EQ(std::string::npos, box.find(cs.utf8 ? raw : to_utf8(raw))) << "the other character set's bytes";
}

// LC_ALL=C wins over a UTF-8 LANG, and LC_CTYPE is enough without LANG. The spelling "utf8" counts
// as well as "UTF-8". The terminal type ansi-bbs keeps the stored bytes even when the locale asks
// for UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Rule, Charset,
    ::testing::Values(CharsetCase{"c_locale", {"LANG=C", "TERM=xterm"}, false},
                      CharsetCase{"utf8_lang", {"LANG=C.UTF-8", "TERM=xterm"}, true},
                      CharsetCase{"utf8_lc_ctype", {"LC_CTYPE=en_US.utf8", "TERM=xterm-256color"}, true},
                      CharsetCase{"lc_all_comes_first", {"LC_ALL=C", "LANG=C.UTF-8", "TERM=xterm"}, false},
                      CharsetCase{"board_terminal", {"LANG=C.UTF-8", "TERM=ansi-bbs"}, false},
                      CharsetCase{"sysop_sets_lang_c_for_syncterm", {"LANG=C", "TERM=syncterm"}, false}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace e2e
