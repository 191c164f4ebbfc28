// The art as a reader sees it: nothing scrolls, line drawing joins, the menus share one way out.

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "console/ansi_display.h"
#include "content/catalogue.h"
#include "content/issue.h"
#include "content/reader_constants.h"
#include "content/screen_index.h"
#include "tools/qpc/screen_check.h"

namespace {

// What the reader writes after a screen, up to the next clear-screen or the exit.
struct Follower {
    std::string what;
    std::string bytes;  // as sent: line breaks already CR LF
};

std::vector<Follower> followers_of(const StoredScreen& s)
{
    const std::string line_break = "\r\n";
    if (s.kind == StoredScreen::Kind::article_page)
        return {{"the pager prompt", line_break + screen_as_sent(pager_prompt)}};
    if (s.bytes.data() == catalogue.verse.view().data()) {
        const std::string closing = line_break + screen_as_sent(attribute_reset) + line_break;
        return {{"Q at a section menu", closing},
                {"Q at page one", closing + screen_as_sent(attribute_reset) + line_break}};
    }
    return {{"its line break", line_break}};
}

// The arms of a box-drawing character: how many lines (0, 1 or 2) leave it upwards, down, left, right.
struct Arms {
    int up = 0, down = 0, left = 0, right = 0;
    int count() const { return (up > 0) + (down > 0) + (left > 0) + (right > 0); }
};

constexpr std::array<Arms, 0xDA - 0xB3 + 1> box_arms = {{
    {1, 1, 0, 0}, {1, 1, 1, 0}, {1, 1, 2, 0}, {2, 2, 1, 0}, {0, 2, 1, 0}, {0, 1, 2, 0},  // │ ┤ ╡ ╢ ╖ ╕
    {2, 2, 2, 0}, {2, 2, 0, 0}, {0, 2, 2, 0}, {2, 0, 2, 0}, {2, 0, 1, 0}, {1, 0, 2, 0},  // ╣ ║ ╗ ╝ ╜ ╛
    {0, 1, 1, 0}, {1, 0, 0, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 0, 1}, {0, 0, 1, 1},  // ┐ └ ┴ ┬ ├ ─
    {1, 1, 1, 1}, {1, 1, 0, 2}, {2, 2, 0, 1}, {2, 0, 0, 2}, {0, 2, 0, 2}, {2, 0, 2, 2},  // ┼ ╞ ╟ ╚ ╔ ╩
    {0, 2, 2, 2}, {2, 2, 0, 2}, {0, 0, 2, 2}, {2, 2, 2, 2}, {1, 0, 2, 2}, {2, 0, 1, 1},  // ╦ ╠ ═ ╬ ╧ ╨
    {0, 1, 2, 2}, {0, 2, 1, 1}, {2, 0, 0, 1}, {1, 0, 0, 2}, {0, 1, 0, 2}, {0, 2, 0, 1},  // ╤ ╥ ╙ ╘ ╒ ╓
    {2, 2, 1, 1}, {1, 1, 2, 2}, {1, 0, 1, 0}, {0, 1, 0, 1},                              // ╫ ╪ ┘ ┌
}};

bool is_box(unsigned char ch) { return ch >= 0xB3 && ch <= 0xDA; }
Arms arms_of(unsigned char ch) { return is_box(ch) ? box_arms[ch - 0xB3] : Arms{}; }

struct Direction {
    const char* name;
    int dc, dr;
    int Arms::*out;   // the arm that leaves a cell this way
    int Arms::*back;  // the arm by which the neighbour answers
};
constexpr std::array<Direction, 4> directions = {{
    {"up", 0, -1, &Arms::up, &Arms::down},
    {"down", 0, 1, &Arms::down, &Arms::up},
    {"left", -1, 0, &Arms::left, &Arms::right},
    {"right", 1, 0, &Arms::right, &Arms::left},
}};

bool on_screen(int column, int row) { return column >= 1 && column <= screen_columns && row >= 1 && row <= screen_rows; }

// Where the line drawing of a screen fails to join: an arm that meets a box-drawing neighbour
// without an answering arm of the same weight, a corner, tee or cross with an arm into nothing,
// and a divider leaving a tee that stops one cell short of the line across its other end.
std::vector<std::string> join_faults(const ScreenGrid& g)
{
    std::vector<std::string> faults;
    auto ch_at = [&](int c, int r) -> unsigned char { return on_screen(c, r) ? g.at(c, r).ch : ' '; };
    auto where = [](int c, int r, const Direction& d) {
        return "row " + std::to_string(r) + " column " + std::to_string(c) + " (" + d.name + ")";
    };
    for (int r = 1; r <= screen_rows; ++r)
        for (int c = 1; c <= screen_columns; ++c) {
            const unsigned char ch = g.at(c, r).ch;
            if (!is_box(ch))
                continue;
            const Arms a = arms_of(ch);
            const bool straight = (a.count() == 2) && ((a.up && a.down) || (a.left && a.right));
            for (const Direction& d : directions) {
                const int weight = a.*d.out;
                if (weight == 0 || !on_screen(c + d.dc, r + d.dr))
                    continue;
                const unsigned char next = ch_at(c + d.dc, r + d.dr);
                if (is_box(next)) {
                    if (arms_of(next).*d.back != weight)
                        faults.push_back(where(c, r, d) + ": meets a line that does not answer it");
                } else if (!straight) {
                    faults.push_back(where(c, r, d) + ": a corner or tee whose arm leads into nothing");
                }
            }
        }
    // Dividers across a frame: from a tee on the left side, ending a cell short of the right side.
    const Direction& right = directions[3];
    for (int r = 1; r <= screen_rows; ++r)
        for (int c = 1; c <= screen_columns; ++c) {
            const Arms a = arms_of(g.at(c, r).ch);
            if (a.right == 0 || a.left != 0 || a.count() < 3)
                continue;
            int end = c;
            while (arms_of(ch_at(end + 1, r)).left && arms_of(ch_at(end + 1, r)).right)
                ++end;
            const Arms beyond = arms_of(ch_at(end + 2, r));
            if (ch_at(end + 1, r) == ' ' && end + 2 <= screen_columns && (beyond.up || beyond.down))
                faults.push_back(where(end, r, right) + ": stops one cell short of the line it leads to");
        }
    return faults;
}

ScreenGrid shown(const StoredScreen& s)
{
    ScreenGrid g;
    AnsiDisplay d(g);
    d.feed(screen_as_sent(s.bytes));
    return g;
}

std::string row_of(const ScreenGrid& g, int row)
{
    std::array<char, screen_columns> scratch{};
    return std::string(g.row_text(row, scratch));
}

// The paged sections and the ads, each with its menu.
std::vector<std::pair<std::string, const Screen*>> menus()
{
    std::vector<std::pair<std::string, const Screen*>> out;
    for (const CatalogueEntry& e : catalogue.sections) {
        if (const auto* p = std::get_if<const PagedSection*>(&e.section))
            out.emplace_back(e.label, &(*p)->menu);
        else if (const auto* a = std::get_if<const AdSection*>(&e.section))
            out.emplace_back(e.label, &(*a)->menu);
    }
    return out;
}

}  // namespace

TEST(ContentArt, NoScreenScrollsUnderWhatTheReaderSendsAfterIt)
{
    for (const StoredScreen& s : stored_screens()) {
        if (s.kind == StoredScreen::Kind::help_text)
            continue;
        for (const Follower& f : followers_of(s))
            for (WrapMode mode : {WrapMode::immediate, WrapMode::deferred}) {
                ScreenGrid g;
                AnsiDisplay d(g, mode);
                d.feed(screen_as_sent(s.bytes) + f.bytes);
                EXPECT_EQ(d.scrolls(), 0) << s.name << " scrolls under " << f.what << " on a display that wraps "
                                          << (mode == WrapMode::immediate ? "at once" : "late");
            }
    }
}

// Open ends that are drawn on purpose: the parentheses of the big telephone number.
const std::vector<std::string> deliberate_open_ends = {
    "goodbye-2: row 10 column 17 (right)", "goodbye-2: row 12 column 17 (right)",
    "goodbye-2: row 10 column 31 (left)",  "goodbye-2: row 12 column 31 (left)",
};

TEST(ContentArt, LineDrawingJoins)
{
    for (const StoredScreen& s : stored_screens()) {
        if (s.kind == StoredScreen::Kind::help_text)
            continue;
        for (const std::string& f : join_faults(shown(s))) {
            const std::string fault = s.name + ": " + f;
            bool allowed = false;
            for (const std::string& d : deliberate_open_ends)
                allowed = allowed || fault.rfind(d + ":", 0) == 0;
            if (!allowed)
                ADD_FAILURE() << fault;
        }
    }
}

TEST(ContentArt, TheJoinCheckFindsEachKindOfBrokenJoin)
{
    struct Case {
        const char* what;
        std::vector<std::string> rows;  // code page 437, drawn from row 1 column 1
        std::size_t faults;
    };
    const std::vector<Case> cases = {
        {"a closed box", {"\xDA\xC4\xC4\xBF", "\xB3  \xB3", "\xC0\xC4\xC4\xD9"}, 0},
        {"a divider with tees", {"\xDA\xC4\xC4\xBF", "\xC3\xC4\xC4\xB4", "\xC0\xC4\xC4\xD9"}, 0},
        {"a divider that ends in a bar", {"\xDA\xC4\xC4\xBF", "\xC3\xC4\xC4\xB3", "\xC0\xC4\xC4\xD9"}, 1},
        {"a bottom edge shorter than the top", {"\xDA\xC4\xC4\xBF", "\xB3  \xB3", "\xC0\xD9  "}, 1},
        {"a rule that stops short of its frame", {"\xDA\xC4\xC4\xC4\xBF", "\xC3\xC4\xC4 \xB3", "\xC0\xC4\xC4\xC4\xD9"}, 1},
        {"single meeting double", {"\xC4\xC4\xCD\xCD"}, 2},
        {"a free rule around a title", {"\xC4\xC4 Title \xCD\xCD"}, 0},
        {"the mixed corners", {"\xD5\xCD\xB8", "\xB3 \xB3", "\xD4\xCD\xBE"}, 0},
    };
    for (const Case& k : cases) {
        std::string bytes = "\x1b[2J\x1b[H";
        for (std::size_t i = 0; i < k.rows.size(); ++i)
            bytes += "\x1b[" + std::to_string(i + 1) + ";1H" + k.rows[i];
        ScreenGrid g;
        AnsiDisplay d(g);
        d.feed(bytes);
        EXPECT_EQ(join_faults(g).size(), k.faults) << k.what;
    }
}

TEST(ContentArt, EveryMenuEndsWithTheSameNavigationBar)
{
    const std::vector<std::pair<std::string, const Screen*>> all = menus();
    ASSERT_EQ(all.size(), 8u);
    int bar_row = 0;
    std::array<Cell, screen_columns> first{};
    for (const auto& [label, menu] : all) {
        ScreenGrid g;
        AnsiDisplay d(g);
        d.feed(screen_as_sent(menu->view()));
        int row = 0;
        for (int r = 1; r <= screen_rows && !row; ++r)
            if (row_of(g, r).find("<R> Return to Page One") != std::string::npos)
                row = r;
        ASSERT_NE(row, 0) << label << ": no navigation bar";
        const std::string text = row_of(g, row);
        for (const char* part : {"<Q> Quit", "<I> Instant Quit", "<F1> Help"})
            EXPECT_NE(text.find(part), std::string::npos) << label << ": " << part;
        std::array<Cell, screen_columns> cells{};
        for (int c = 1; c <= screen_columns; ++c)
            cells[static_cast<std::size_t>(c - 1)] = g.at(c, row);
        if (bar_row == 0) {
            bar_row = row;
            first = cells;
        }
        EXPECT_EQ(row, bar_row) << label;
        EXPECT_TRUE(cells == first) << label << ": the bar differs in its words or colours";
    }
}

TEST(ContentArt, EachPagedSectionHasItsOwnBarColoursAndItsMenuWearsThem)
{
    std::vector<std::pair<Attribute, std::string>> seen;
    for (const CatalogueEntry& e : catalogue.sections) {
        const auto* p = std::get_if<const PagedSection*>(&e.section);
        if (!p)
            continue;
        ScreenGrid page;
        AnsiDisplay d(page);
        d.feed(screen_as_sent((*p)->articles[0].pages[0].view()));
        const Attribute bar = page.at(1, 1).attr;
        for (const auto& [other, name] : seen)
            EXPECT_NE(bar, other) << e.label << " wears the header bar of " << name;
        seen.emplace_back(bar, e.label);
        // The bar's background is the menu banner's colour, in one of its two brightnesses.
        ScreenGrid menu;
        AnsiDisplay m(menu);
        m.feed(screen_as_sent((*p)->menu.view()));
        const int hue = (bar >> 4) & 0x07;
        int cells = 0;
        for (int r = 1; r <= 7; ++r)
            for (int c = 1; c <= screen_columns; ++c)
                cells += menu.at(c, r).ch == 0xDB && (menu.at(c, r).attr & 0x07) == hue;
        EXPECT_GT(cells, 20) << e.label << ": the banner does not wear its header bar's colour";
    }
}

TEST(ContentArt, NoWordIsWrittenInAColourThatVanishesOnBlack)
{
    // PC colours: 0 black, 1 dark blue, 4 dark red, 8 dark grey.
    auto faint = [](Attribute a) {
        const int fg = a & 0x0F;
        return (a & 0x70) == 0 && (fg == 0 || fg == 1 || fg == 4 || fg == 8);
    };
    for (const StoredScreen& s : stored_screens()) {
        if (s.kind == StoredScreen::Kind::help_text)
            continue;
        const ScreenGrid g = shown(s);
        for (int r = 1; r <= screen_rows; ++r) {
            std::string word;
            for (int c = 1; c <= screen_columns + 1; ++c) {
                const bool letter = c <= screen_columns && std::isalnum(g.at(c, r).ch) && faint(g.at(c, r).attr);
                if (letter)
                    word += static_cast<char>(g.at(c, r).ch);
                else if (!word.empty()) {
                    ADD_FAILURE() << s.name << ": row " << r << " column " << c - static_cast<int>(word.size())
                                  << ": \"" << word << "\" is too dark to read on black";
                    word.clear();
                }
            }
        }
    }
}

TEST(ContentArt, EveryArtScreenCreditsItsArtist)
{
    for (const StoredScreen& s : stored_screens()) {
        if (s.kind != StoredScreen::Kind::full_screen)
            continue;
        const ScreenGrid g = shown(s);
        bool credited = false;
        for (int r = 1; r <= screen_rows && !credited; ++r)
            credited = row_of(g, r).find("art: ") != std::string::npos;
        EXPECT_TRUE(credited) << s.name << " names no artist (\"art: handle\")";
    }
}
