// The art as a reader sees it: nothing scrolls, line drawing joins, the menus share one way out.

#include <gtest/gtest.h>

#include <array>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "console/ansi_display.h"
#include "content/catalogue.h"
#include "content/issue.h"
#include "content/reader_constants.h"
#include "content/screen_index.h"
#include "content/screen_name.h"
#include "tools/qpc/art_check.h"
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

// The source line of an offset, for a screen written as one string.
LineOf line_counter(const std::string& source)
{
    return [&source](std::size_t at) {
        return 1 + static_cast<int>(std::count(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
    };
}

ScreenGrid drawn(const std::vector<std::string>& rows)
{
    std::string bytes = "\x1b[2J\x1b[H";
    for (std::size_t i = 0; i < rows.size(); ++i)
        bytes += "\x1b[" + std::to_string(i + 1) + ";1H" + rows[i];
    ScreenGrid g;
    AnsiDisplay d(g);
    d.feed(bytes);
    return g;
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

TEST(ContentArt, LineDrawingJoins)
{
    for (const StoredScreen& s : stored_screens()) {
        if (s.kind == StoredScreen::Kind::help_text)
            continue;
        for (const CellFault& f : art_join_faults(shown(s)))
            ADD_FAILURE() << s.name << ": " << cell_fault_text(f);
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
        {"a divider that runs into a double border", {"\xC9\xCD\xCD\xBB", "\xC7\xC4\xC4\xBA", "\xC8\xCD\xCD\xBC"}, 1},
        {"a bottom edge shorter than the top", {"\xDA\xC4\xC4\xBF", "\xB3  \xB3", "\xC0\xD9  "}, 1},
        {"a rule that stops short of its frame", {"\xDA\xC4\xC4\xC4\xBF", "\xC3\xC4\xC4 \xB3", "\xC0\xC4\xC4\xC4\xD9"}, 1},
        {"a rule from the right that stops short", {"\xDA\xC4\xC4\xC4\xBF", "\xB3 \xC4\xC4\xB4", "\xC0\xC4\xC4\xC4\xD9"}, 1},
        {"a corner beside a gap is a letter, not a divider", {"\xDA\xC4\xC4 \xB3", "\xB3   \xB3"}, 0},
        {"single meeting double", {"\xC4\xC4\xCD\xCD"}, 2},
        {"a free rule around a title", {"\xC4\xC4 Title \xCD\xCD"}, 0},
        {"the mixed corners", {"\xD5\xCD\xB8", "\xB3 \xB3", "\xD4\xCD\xBE"}, 0},
    };
    for (const Case& k : cases)
        EXPECT_EQ(art_join_faults(drawn(k.rows)).size(), k.faults) << k.what;
}

TEST(ContentArt, NoWordChangesColourBetweenItsLetters)
{
    for (const StoredScreen& s : stored_screens()) {
        if (s.kind == StoredScreen::Kind::help_text)
            continue;
        const bool page_one = s.name == screen_name_page_one;
        for (const CellFault& f : art_word_colour_faults(shown(s), page_one))
            ADD_FAILURE() << s.name << ": " << cell_fault_text(f);
    }
}

TEST(ContentArt, TheWordColourCheckSeesLettersNotCells)
{
    struct Case {
        const char* what;
        std::string row;
        bool drop_capitals;
        std::size_t faults;
    };
    const std::vector<Case> cases = {
        {"a change inside a word", "\x1b[0;37mAp\x1b[0;1;33mril 4", false, 1},
        {"a change of brightness alone", "NEW L\x1b[0;1;37mINE", false, 1},
        {"a change inside a number", "14,4\x1b[0;36m00", false, 1},
        {"changes at spaces and punctuation", "\x1b[0;37mKR.\x1b[0;33mHAM \x1b[0;36mopens, <\x1b[1mA\x1b[0;36m>", false, 0},
        {"a drop capital where none is allowed", "\x1b[0;1;36mE\x1b[0;36mditors", false, 1},
        {"a drop capital on page one", "\x1b[0;1;36mE\x1b[0;36mditors", true, 0},
        {"a second change after a drop capital", "\x1b[0;1;36mE\x1b[0;36mdit\x1b[0;33mors", true, 1},
    };
    for (const Case& k : cases)
        EXPECT_EQ(art_word_colour_faults(drawn({k.row}), k.drop_capitals).size(), k.faults) << k.what;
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
    for (const StoredScreen& s : stored_screens()) {
        if (s.kind == StoredScreen::Kind::help_text)
            continue;
        for (const CellFault& f : art_faint_word_faults(shown(s)))
            ADD_FAILURE() << s.name << ": " << cell_fault_text(f);
    }
    EXPECT_EQ(art_faint_word_faults(drawn({"\x1b[0;1;30mdim \x1b[0;34mblue \x1b[0;1;34mbright"})).size(), 2u);
}

TEST(ContentArt, EveryArtScreenCreditsItsArtist)
{
    for (const StoredScreen& s : stored_screens()) {
        if (s.kind != StoredScreen::Kind::full_screen)
            continue;
        EXPECT_TRUE(art_credited(shown(s))) << s.name << " names no artist (\"art: handle\")";
    }
}

TEST(ContentArt, QpcReportsArtFaultsWithTheirSourceLine)
{
    const std::string screen = "\x1b[2J\x1b[H\x1b[0;37mart: Halftone\n\x1b[0;37mKR.HAM opens Ap\x1b[0;1;33mril 4\x1b[24;1H\x1b[0m";
    Faults faults;
    art_check(screen, ArtKind::art, "ad.ans", line_counter(screen), faults);
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].text(), "ad.ans:2: row 2 column 16: the colour changes inside the word \"April\".");

    faults.clear();
    art_check("\x1b[2J\x1b[HA screen with no name on it\x1b[24;1H\x1b[0m", ArtKind::art, "bare.ans",
              [](std::size_t) { return 1; }, faults);
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].message.find("names no artist"), std::string::npos);
    faults.clear();
    art_check("\x1b[2J\x1b[HA page laid out from prose\x1b[23;1H\x1b[0m", ArtKind::generated_page, "a.txt",
              [](std::size_t) { return 1; }, faults);
    EXPECT_TRUE(faults.empty());
}

TEST(ContentArt, QpcFindsAMenuTitleThatDiffersFromItsArticles)
{
    const std::string menu = "\x1b[2J\x1b[H\n\x1b[0;32m<\x1b[1;37mA\x1b[0;32m> \x1b[0;33mThe First Title\n"
                             "\x1b[0;32m<\x1b[1;37mB\x1b[0;32m> \x1b[0;33mThe Second Titel\n"
                             "\x1b[0;32m<C> \x1b[0;33mThe Third Title\x1b[24;1H\x1b[0m";
    Faults faults;
    art_check_menu_titles(menu, {"The First Title", "The Second Title", "The Third Title"}, "menu.ans",
                          line_counter(menu),
                          faults);
    ASSERT_EQ(faults.size(), 2u);
    EXPECT_EQ(faults[0].line, 3);  // B's row: the title is misspelt
    EXPECT_NE(faults[0].message.find("\"The Second Title\""), std::string::npos);
    EXPECT_EQ(faults[1].line, 0);  // C is not bright: no row offers it
}
