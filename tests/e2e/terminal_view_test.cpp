// What a person sees: a real terminal emulator (libvterm, 80 x 25, UTF-8) fed
// with everything the reader wrote to its pseudo-terminal.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "content/issue.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/expected_output.h"
#include "tests/e2e/vterm_screen.h"

namespace e2e {
namespace {

const std::vector<std::string> utf8_env{"LANG=C.UTF-8", "TERM=xterm"};

constexpr int box_left = 17, box_top = 4, box_right = 65, box_bottom = 18;
constexpr int palette_black = 0, palette_cyan = 6;

bool in_box(int col, int row)
{
    return col >= box_left && col <= box_right && row >= box_top && row <= box_bottom;
}

bool is_box_drawing(char32_t c)
{
    return c >= 0x2500 && c <= 0x257F;
}

// The reader on its terminal, with an emulator showing what it wrote.
struct Viewed {
    termios settings_before = fresh_terminal_settings();
    Child child;
    VtermScreen term;

    explicit Viewed(const std::vector<std::string>& args) : child(Child::on_pty(args, utf8_env, &settings_before))
    {
        term.feed(first_screen(child));
    }
    SeenScreen press(std::string_view keys)
    {
        term.feed(e2e::press(child, keys));
        return term.seen();
    }
};

// Every cell of the box area holds the help text, black on cyan; every other cell is as before.
void expect_help_box(const VtermScreen& term, const SeenScreen& before, const SeenScreen& now, const char* text)
{
    int frame = 0, wrong = 0, changed_outside = 0;
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col) {
            const SeenCell& cell = now.at(col, row);
            if (!in_box(col, row)) {
                changed_outside += !same_cell(before.at(col, row), cell);
                continue;
            }
            const auto at = static_cast<std::size_t>((row - box_top) * 49 + (col - box_left));
            const char32_t want = unicode_of(static_cast<unsigned char>(text[at]));
            frame += cell.ch == U'\u2550';
            const bool right = cell.ch == want && term.shows_palette(cell.fg, palette_black) &&
                               term.shows_palette(cell.bg, palette_cyan);
            if (!right && wrong++ < 5)
                ADD_FAILURE() << "box cell row " << row << " col " << col << ": want U+" << std::hex
                              << static_cast<unsigned>(want) << " black on cyan, got " << describe(cell);
        }
    EXPECT_EQ(0, wrong) << "cells of the box that are not the help text, black on cyan";
    EXPECT_GT(frame, 0) << "no double-line frame (U+2550) in the box";
    EXPECT_EQ(0, changed_outside) << "cells outside the box changed";
}

TEST(TerminalView, PageOneRendersAndExitLeavesScreenAndSettings)
{
    Viewed v({"/0"});
    const SeenScreen page_one = v.term.seen();
    const SeenScreen want = rendering_of(to_utf8(screen_out(main_menu_screen)));
    EXPECT_EQ("", screen_differences(want, page_one));
    int box_cells = 0;
    for (const SeenCell& cell : page_one.cells)
        box_cells += is_box_drawing(cell.ch);
    std::printf("[  figure  ] page one shows %d box-drawing cells\n", box_cells);
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col)
            if (is_box_drawing(want.at(col, row).ch)) {
                ASSERT_EQ(want.at(col, row).ch, page_one.at(col, row).ch) << "row " << row << " col " << col;
            }

    v.child.send("I");
    const auto end = v.child.wait_exit(prompt_bound);
    ASSERT_TRUE(end);
    EXPECT_TRUE(exited_zero(end->status)) << describe_status(end->status);
    v.term.feed(v.child.take_output());
    EXPECT_EQ("", screen_differences(page_one, v.term.seen())) << "the screen changed at exit";
    termios after{};
    ASSERT_EQ(0, tcgetattr(v.child.terminal_fd(), &after));
    EXPECT_TRUE(same_settings(v.settings_before, after)) << describe_settings(after);
}

TEST(TerminalView, HelpBoxAtPageOneShowsWelcomeTextAndLeavesNoTrace)
{
    Viewed v({});
    v.press("x");
    const SeenScreen page_one = v.press("x");
    EXPECT_EQ("", screen_differences(rendering_of(to_utf8(screen_out(main_menu_screen))), page_one));

    const SeenScreen boxed = v.press("\x1bOP");  // F1, as xterm sends it
    expect_help_box(v.term, page_one, boxed, welcome_help_text);
    // The key that closes the box is not a command: E does not open Editors' Corner.
    EXPECT_EQ("", screen_differences(page_one, v.press("E"))) << "after the box closed";

    // Again and again: nothing builds up, the window stays whole.
    for (int i = 0; i < 20; ++i) {
        v.press("\x1b[11~");
        v.press("x");
    }
    EXPECT_EQ("", screen_differences(page_one, v.term.seen())) << "after twenty boxes";
    EXPECT_EQ("", screen_differences(rendering_of(to_utf8(screen_out(editors_section.menu))), v.press("E")));

    v.child.send("I");
    const auto end = v.child.wait_exit(prompt_bound);
    ASSERT_TRUE(end);
    EXPECT_TRUE(exited_zero(end->status)) << describe_status(end->status);
    termios after{};
    ASSERT_EQ(0, tcgetattr(v.child.terminal_fd(), &after));
    EXPECT_TRUE(same_settings(v.settings_before, after)) << describe_settings(after);
}

// Text of one row as seen, trailing blanks dropped.
std::u32string row_text(const SeenScreen& s, int row)
{
    std::u32string text;
    for (int col = 1; col <= 80; ++col)
        text += s.at(col, row).ch;
    return text.substr(0, text.find_last_not_of(U' ') + 1);
}

TEST(TerminalView, TheIdleNoticeTakesRowTwentyFiveAndLeavesTheRestOfTheScreen)
{
    const struct { const char* where; std::vector<std::string> keys; } places[] = {
        {"page one", {}},
        {"an article page", {"E", "A"}},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.where);
        Viewed v({"/0", "--idle", "3s"});  // long enough to reach the place first
        SeenScreen last = v.term.seen();
        for (const std::string& key : place.keys)
            last = v.press(key);
        const auto end = v.child.wait_exit(ready_timeout);
        ASSERT_TRUE(end);
        EXPECT_TRUE(exited_zero(end->status)) << describe_status(end->status);
        v.term.feed(v.child.take_output());
        const SeenScreen after = v.term.seen();
        for (int row = 1; row <= 24; ++row)
            for (int col = 1; col <= 80; ++col)
                ASSERT_TRUE(same_cell(last.at(col, row), after.at(col, row)))
                    << "row " << row << " col " << col << ": " << describe(last.at(col, row)) << " became "
                    << describe(after.at(col, row));
        EXPECT_EQ(U">> No key for 3 seconds: the magazine closes. Call again soon! <<", row_text(after, 25));
    }
}

TEST(TerminalView, AWindowThatShrinksIsToldAndTheScreenItWasOnComesBackExactly)
{
    const Article& first = editors_section.articles[0];
    enum class Then { grow_back, grow_past, read_on, smaller_then_back, leave };
    const struct { const char* name; Then then; } cases[] = {
        {"grown back to 80 x 25", Then::grow_back},
        {"grown past 80 x 25", Then::grow_past},
        {"C reads on in the small window", Then::read_on},
        {"smaller still, then back", Then::smaller_then_back},
        {"Q leaves", Then::leave},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Viewed v({"/0"});
        v.press("E");
        const SeenScreen page = v.press("A");  // a page and its prompt, as the caller left them
        v.child.resize(60, 20);
        ASSERT_TRUE(v.child.wait_for_key_wait()) << v.child.syscall_line();
        const std::string notice = v.child.take_output();
        EXPECT_NE(std::string::npos, notice.find("this one is 60 x 20.")) << printable(notice);
        EXPECT_EQ("", printable(e2e::press(v.child, "d"))) << "a key at the notice turned the page";
        switch (c.then) {
        case Then::grow_back: v.child.resize(80, 25); break;
        case Then::grow_past: v.child.resize(100, 30); break;
        case Then::read_on: v.child.send("c"); break;
        case Then::smaller_then_back:
            v.child.resize(50, 15);
            ASSERT_TRUE(v.child.wait_for_key_wait());
            EXPECT_NE(std::string::npos, v.child.take_output().find("this one is 50 x 15."));
            v.child.resize(80, 25);
            break;
        case Then::leave: {
            v.child.send("q");
            const auto end = v.child.wait_exit(prompt_bound);
            ASSERT_TRUE(end);
            EXPECT_TRUE(exited_zero(end->status)) << describe_status(end->status);
            continue;
        }
        }
        ASSERT_TRUE(v.child.wait_for_key_wait()) << v.child.syscall_line();
        v.term.feed(v.child.take_output());
        EXPECT_EQ("", screen_differences(page, v.term.seen())) << "the screen it was on";
        EXPECT_TRUE(same_bytes(to_utf8(screen_out(first.pages[1])) + text_out(pager_prompt), e2e::press(v.child, "d")))
            << "the pager reads on";
    }
}

struct MenuCase {
    const char* name;
    const char* key;
    const Screen* menu;
};

void PrintTo(const MenuCase& p, std::ostream* os)
{
    *os << p.name;
}

class HelpAtSectionMenu : public ::testing::TestWithParam<MenuCase> {};

TEST_P(HelpAtSectionMenu, ShowsReadingHelpAndAnExtendedKeyClosesIt)
{
    Viewed v({});
    v.press("x");
    v.press("x");
    const SeenScreen menu = v.press(GetParam().key);
    EXPECT_EQ("", screen_differences(rendering_of(to_utf8(screen_out(*GetParam().menu))), menu));

    expect_help_box(v.term, menu, v.press("\x1b[[A"), reading_help_text);  // F1, as the Linux console sends it
    // PgUp closes the box; its scan code is that of I, and the menu discards it.
    EXPECT_EQ("", screen_differences(menu, v.press("\x1b[5~")));
    EXPECT_EQ("", screen_differences(menu, v.press("x")));
    EXPECT_EQ("", screen_differences(rendering_of(to_utf8(screen_out(main_menu_screen))), v.press("R")));
}

INSTANTIATE_TEST_SUITE_P(Menus, HelpAtSectionMenu,
                         ::testing::Values(MenuCase{"editors", "E", &editors_section.menu},
                                           MenuCase{"ads", "b", &ads_section.menu},
                                           MenuCase{"guests", "w", &guests_section.menu}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace e2e
