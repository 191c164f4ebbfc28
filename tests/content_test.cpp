// The issue's stored content: the catalogue, every screen's format, page one, menus, help texts.

#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <string>

#include "console/ansi_display.h"
#include "content/catalogue.h"
#include "content/issue.h"
#include "tests/issue_names.h"
#include "content/screen_index.h"
#include "tools/qpc/issue_encode.h"
#include "tools/qpc/issue_source.h"
#include "tools/qpc/manifest.h"
#include "tools/qpc/screen_check.h"

namespace {

// Plays a stored screen into a fresh grid, for the tests that look at cells and rows. The line
// breaks are converted first, as they are when the reader sends it.
ScreenGrid render(std::string_view stored)
{
    ScreenGrid g;
    AnsiDisplay d(g);
    d.feed(screen_as_sent(stored));
    return g;
}

std::string row_text(const ScreenGrid& g, int row)
{
    // The buffer is local, so the row's text is copied out before the function returns. Rows count
    // from 1.
    std::array<char, screen_columns> scratch{};
    return std::string(g.row_text(row, scratch));
}

}  // namespace

TEST(Catalogue, SectionsKeysAndPageCounts)
{
    // For each section key, the page count of each of its articles, in menu order. The ad section
    // has no entry, as ads have no pages.
    const std::map<char, std::vector<int>> pages = {
        {'E', {4, 5}},          {'N', {11}},           {'V', {10, 7, 3}}, {'A', {5}},
        {'F', {4, 3, 5, 3, 10}}, {'R', {13, 3, 7, 5}}, {'H', {6, 6, 9}},  {'S', {2, 3, 3, 3, 2, 1}},
        {'W', {6, 3, 4}},
    };
    // The keys in catalogue order. The loop reads one letter for each entry, so a new section
    // needs its letter here at the same position.
    const std::string order = "ENVAFRHSBW";
    int articles = 0, total = 0, paged_articles = 0;
    for (std::size_t i = 0; i < catalogue.sections.size(); ++i) {
        const CatalogueEntry& e = catalogue.sections[i];
        EXPECT_EQ(e.key, order[i]);
        std::vector<int> counts;
        if (const auto* p = std::get_if<const PagedSection*>(&e.section)) {
            for (int a = 0; a < (*p)->article_count; ++a)
                counts.push_back((*p)->articles[a].page_count);
            paged_articles += (*p)->article_count;
        } else if (const auto* d = std::get_if<const DirectArticle*>(&e.section)) {
            // A section that opens an article directly counts as one article, but not among the
            // paged ones.
            counts.push_back((*d)->article.page_count);
        } else {
            // What is neither paged nor direct must be the ads. It has to skip the rest of the
            // loop body, because pages.at would throw for a key that is not in the map.
            EXPECT_EQ(e.key, 'B');
            EXPECT_EQ(std::get<const AdSection*>(e.section)->ad_count, 10);
            continue;
        }
        EXPECT_EQ(counts, pages.at(e.key)) << e.key;
        articles += static_cast<int>(counts.size());
        total += std::accumulate(counts.begin(), counts.end(), 0);
    }
    // The lists above add up to 28 articles and 146 pages. Two articles, those under N and A, are
    // opened directly, which leaves 26 in paged sections. Change these totals together with the
    // lists.
    EXPECT_EQ(articles, 28);
    EXPECT_EQ(paged_articles, 26);
    EXPECT_EQ(total, 146);
    EXPECT_EQ(ad_keys.find('I'), std::string_view::npos);
    // The other tests walk this index, so a screen that dropped out of it would go unchecked
    // without this count.
    EXPECT_EQ(stored_screens().size(), 172u);
    // Compares addresses: either case of a letter must lead to the same entry. Q is no section,
    // and the lookup answers with null.
    EXPECT_EQ(catalogue_find('w'), catalogue_find('W'));
    EXPECT_EQ(catalogue_find('Q'), nullptr);
}

TEST(Catalogue, IsTheManifestsListOfSections)
{
    // Reading the manifest reports its problems in this list and does not stop the test, so they
    // are shown before the comparison they may spoil.
    Faults faults;
    const Manifest manifest = manifest_read(QUILLPOST_MANIFEST, faults);
    for (const Fault& f : faults)
        ADD_FAILURE() << f.text();
    // Must hold before the loop, which uses one index for both lists.
    ASSERT_EQ(catalogue.sections.size(), manifest.sections.size());
    for (std::size_t i = 0; i < manifest.sections.size(); ++i) {
        const SectionLine& line = manifest.sections[i];
        const CatalogueEntry& entry = catalogue.sections[i];
        EXPECT_EQ(entry.key, line.key);
        EXPECT_EQ(entry.label, line.label);
        EXPECT_EQ(entry.folder, line.folder);
        // The expected position of the alternative in the entry's variant: 0 paged, 1 direct, 2
        // ads. Reordering the variant's types would break this line even with a correct catalogue.
        const std::size_t kind = line.kind == SectionKind::paged ? 0 : line.kind == SectionKind::direct ? 1 : 2;
        EXPECT_EQ(entry.section.index(), kind) << line.folder;
    }
}

TEST(Catalogue, ScreensGoByTheNamesTheCompilerGaveThem)
{
    Faults faults;
    IssueSource issue = issue_read(QUILLPOST_MANIFEST, faults);
    // Must come before the walk over the screens, since the bytes compared below are the encoded
    // ones.
    issue_encode(issue, faults);
    for (const Fault& f : faults)
        ADD_FAILURE() << f.text();
    // Stored screens by name. Two screens under one name would share an entry here, and the count
    // at the end would then fall short. Help texts are left out because the walk below does not
    // count them.
    std::map<std::string, std::string_view> stored;
    for (const StoredScreen& s : stored_screens())
        if (s.kind != StoredScreen::Kind::help_text)
            stored[s.name] = s.bytes;
    std::size_t compiled = 0;
    // An ASSERT inside this function leaves the function alone, not the test, so the walk goes on
    // and one run reports each screen that is missing.
    issue_each_screen(issue, [&](const std::string& name, std::string& bytes, ScreenRole) {
        ++compiled;
        const auto it = stored.find(name);
        ASSERT_NE(it, stored.end()) << name << " is not stored under the name qpc reports";
        EXPECT_EQ(it->second, bytes) << name << " holds another screen";
    });
    // The walk finds screens that were compiled but not stored. Equal counts rule out the
    // opposite, a stored screen that the source no longer has.
    EXPECT_EQ(compiled, stored.size());
}

TEST(Content, EveryStoredScreenKeepsTheFormatOnBothKindsOfDisplay)
{
    std::size_t total = 0, largest = 0;
    std::string largest_name;
    for (const StoredScreen& s : stored_screens()) {
        total += s.bytes.size();
        if (s.bytes.size() > largest) {
            largest = s.bytes.size();
            largest_name = s.name;
        }
        Faults faults;
        // Article pages are checked under a role of their own, the other screens as full screens.
        // Stored bytes have no source line to name, so the line function answers 0.
        if (s.kind == StoredScreen::Kind::help_text)
            screen_check_help(s.bytes, s.name, faults);
        else
            screen_check(s.bytes, s.kind == StoredScreen::Kind::article_page ? ScreenRole::article_page
                                                                            : ScreenRole::full_screen,
                         s.name, [](std::size_t) { return 0; }, faults);
        for (const Fault& f : faults)
            ADD_FAILURE() << f.text();
        // A string's terminator counted into its size, or a zero byte inside the screen, would
        // show up here.
        EXPECT_EQ(s.bytes.find('\0'), std::string_view::npos) << s.name;
    }
    std::printf("stored screens: %zu bytes; largest %s, %zu bytes\n", total, largest_name.c_str(), largest);
}

TEST(Content, ArticlePagesLeaveTheSecondLastRowBlankForThePrompt)
{
    for (const StoredScreen& s : stored_screens()) {
        if (s.kind != StoredScreen::Kind::article_page)
            continue;
        ScreenGrid g;
        AnsiDisplay d(g);
        // The page must leave the cursor on row 23. The break sent here takes it to row 24 and the
        // prompt's own leading line feed to row 25, so row 24 stays blank. A page that ended one
        // row lower would push the display to scroll.
        d.feed(screen_as_sent(s.bytes) + "\r\n" + screen_as_sent(std::string_view(pager_prompt)));
        EXPECT_EQ(d.scrolls(), 0) << s.name;
        EXPECT_EQ(d.row(), 25) << s.name;
        EXPECT_EQ(row_text(g, 24), std::string(80, ' ')) << s.name;
        EXPECT_EQ(row_text(g, 25).substr(0, 20), "   <D>Pgdown  <U>PgU") << s.name;
    }
}

TEST(Content, PageOneIsLaidOutRowByRow)
{
    const ScreenGrid g = render(main_menu_screen.view());
    // How many of a row's 80 cells hold one given character.
    auto count = [&](int row, unsigned char ch) {
        int n = 0;
        for (int c = 1; c <= 80; ++c)
            n += g.at(c, row).ch == ch;
        return n;
    };
    // At least 78 of the 80 cells, which leaves two for corners or other ends.
    for (int row : {1, 20, 22})
        EXPECT_GE(count(row, 0xCD), 78) << "double rule on row " << row;
    for (int row : {8, 10})
        EXPECT_GE(count(row, 0xC4), 78) << "single rule on row " << row;
    // Letters in the banner are built from line drawing pieces, codes 0xB3 to 0xDA in code page
    // 437; ten on each row show that it is drawn and not blank.
    for (int row = 2; row <= 6; ++row) {
        int boxes = 0;
        for (int c = 1; c <= 80; ++c)
            boxes += g.at(c, row).ch >= 0xB3 && g.at(c, row).ch <= 0xDA;
        EXPECT_GE(boxes, 10) << "banner row " << row;
    }
    const std::string r7 = row_text(g, 7);
    EXPECT_NE(r7.find("Volume 3, Number 4"), std::string::npos);
    EXPECT_NE(r7.find("[ F1 = Help ]"), std::string::npos);
    EXPECT_NE(r7.find("April 1994"), std::string::npos);
    // All three parts were found above, so comparing their positions checks that they run from
    // left to right.
    EXPECT_LT(r7.find("Volume"), r7.find("[ F1"));
    EXPECT_LT(r7.find("[ F1"), r7.find("April"));
    const std::string r9 = row_text(g, 9);
    for (const char* part : {"Harrow Bay", "1994", "555-0143"})
        EXPECT_NE(r9.find(part), std::string::npos) << part;

    // Attributes with a black background. Bit 3 is the brightness, which is what sets 0x0B apart
    // from 0x03.
    constexpr Attribute blue = 0x01, cyan = 0x03, bright_cyan = 0x0B, bright_white = 0x0F, green = 0x02;
    for (std::size_t i = 0; i < catalogue.sections.size(); ++i) {
        const CatalogueEntry& e = catalogue.sections[i];
        // Entries go in pairs, the even index on the left and the odd one on the right, with a
        // blank row between pairs: entries 0 and 1 are on row 11, entry 9 is on row 11 + 2 * 4 =
        // 19.
        const int row = 11 + 2 * static_cast<int>(i / 2);
        const std::string label = std::string("~") + e.label + "~";
        // The two columns mirror each other, with the keys towards the middle: "~label~ <K>" on
        // the left, "<K> ~label~" on the right.
        const std::string entry = i % 2 == 0 ? label + " <" + e.key + ">" : std::string("<") + e.key + "> " + label;
        const std::string text = row_text(g, row);
        const auto at = text.find(entry);
        ASSERT_NE(at, std::string::npos) << "row " << row << ": " << entry;
        EXPECT_EQ(at < 40, i % 2 == 0) << entry << " is in the wrong column";
        const int col = static_cast<int>(at) + 1;
        // On the right the label starts after the four characters "<K> ".
        const int tilde = i % 2 == 0 ? col : col + 4;
        // On the left the key follows the label, a space and the bracket. A label of 8 characters
        // with its tildes, starting in column 5, ends in column 12; the bracket is in 14 and the
        // key in 5 + 8 + 2 = 15.
        const int key = i % 2 == 0 ? col + static_cast<int>(label.size()) + 2 : col + 1;
        EXPECT_EQ(g.at(tilde, row).attr, blue) << entry;
        // The first letter is bright and the rest is not, so a label needs at least two letters
        // for the next check to read one.
        EXPECT_EQ(g.at(tilde + 1, row).attr, bright_cyan) << entry;
        EXPECT_EQ(g.at(tilde + 2, row).attr, cyan) << entry;
        EXPECT_EQ(g.at(tilde + static_cast<int>(label.size()) - 1, row).attr, blue) << entry;
        EXPECT_EQ(g.at(key - 1, row).attr, green) << entry;
        EXPECT_EQ(g.at(key, row).attr, bright_white) << entry;
        EXPECT_EQ(g.at(key + 1, row).attr, green) << entry;
    }
    // The centre ornament is red.
    int red = 0;
    // Looks at the ten middle columns between the two lists. The mask drops the brightness bit, so
    // red and bright red both count; blanks do not, whatever their colour.
    for (int row = 11; row <= 19; ++row)
        for (int c = 36; c <= 45; ++c)
            red += g.at(c, row).ch != ' ' && (g.at(c, row).attr & 0x07) == 0x04;
    EXPECT_GT(red, 5);

    const std::string prompt = ">> Press a  <HIGHLIGHTED>  key or <Q> to return to your system <<";
    const std::string r21 = row_text(g, 21);
    const auto p = r21.find(prompt);
    ASSERT_NE(p, std::string::npos) << r21;
    const int c0 = static_cast<int>(p) + 1;
    // Reads the attribute of one character of the prompt: the first place where part occurs in it,
    // plus an offset. The part must occur in the prompt, since the search result is used
    // unchecked. "<Q>" with offset 1 is the Q itself.
    auto attr_at = [&](const std::string& part, int offset) {
        return g.at(c0 + static_cast<int>(prompt.find(part)) + offset, 21).attr;
    };
    EXPECT_EQ(attr_at(">>", 0), 0x08);
    EXPECT_EQ(attr_at("<<", 1), 0x08);
    EXPECT_EQ(attr_at("Press", 0), 0x06);
    EXPECT_EQ(attr_at("system", 0), 0x06);
    EXPECT_EQ(attr_at("<HIGH", 0), green);
    EXPECT_EQ(attr_at("HIGHLIGHTED", 0), bright_white);
    EXPECT_EQ(attr_at("<Q>", 0), green);
    EXPECT_EQ(attr_at("<Q>", 1), 0x0C);
    EXPECT_EQ(attr_at("<Q>", 2), green);
    // Bits 4 to 6 are the background, which must be black in each cell, blanks included.
    for (int row = 1; row <= 25; ++row)
        for (int c = 1; c <= 80; ++c)
            EXPECT_EQ(g.at(c, row).attr & 0x70, 0) << "background at " << c << "," << row;
}

TEST(Content, MenusShowEachLetterHighlightedWithTheTitleItsPagesShow)
{
    for (const CatalogueEntry& e : catalogue.sections) {
        const auto* p = std::get_if<const PagedSection*>(&e.section);
        if (!p)
            continue;
        const ScreenGrid g = render((*p)->menu.view());
        for (int a = 0; a < (*p)->article_count; ++a) {
            const Article& art = (*p)->articles[a];
            // Articles carry no letter of their own; the letter follows from their position, A for
            // the first.
            const char letter = static_cast<char>('A' + a);
            bool found = false;
            for (int row = 1; row <= 25 && !found; ++row) {
                const std::string text = row_text(g, row);
                const auto at = text.find(art.title);
                if (at == std::string::npos)
                    continue;
                // Looks to the left of the title alone, for the letter in a bright colour. A row
                // with the title but no such letter does not end the search, as the title may
                // stand elsewhere on the menu too. Text positions count from 0, grid columns from
                // 1.
                for (std::size_t c = 0; c < at; ++c)
                    if (text[c] == letter && (g.at(static_cast<int>(c) + 1, row).attr & 0x08))
                        found = true;
            }
            EXPECT_TRUE(found) << e.label << " menu: " << letter << " " << art.title;
            // Every page of the article shows the same title.
            for (int page = 0; page < art.page_count; ++page) {
                const ScreenGrid pg = render(art.pages[page].view());
                bool shown = false;
                // The title belongs to the page's heading, so it is looked for in the top four
                // rows and not in the prose below.
                for (int row = 1; row <= 4 && !shown; ++row)
                    shown = row_text(pg, row).find(art.title) != std::string::npos;
                EXPECT_TRUE(shown) << art.title << " page " << page + 1;
            }
        }
    }
}

TEST(Content, HelpTextsAreFramedRowsThatFillTheBox)
{
    static_assert(help_columns == 49 && help_rows == 15);
    for (const char* text : {welcome_help_text, reading_help_text}) {
        const std::string t(text, help_text_size);
        ASSERT_EQ(std::string(text).size(), help_text_size);
        // The text has no line breaks: row r starts at (r - 1) * 49, so row 2 starts at offset 49.
        // A length other than the full box would shift the rows, which is why it is asserted
        // first.
        auto row = [&](int r) { return t.substr(static_cast<std::size_t>((r - 1) * help_columns), help_columns); };
        EXPECT_EQ(row(1), std::string(49, ' '));
        EXPECT_EQ(row(15), std::string(49, ' '));
        // A blank margin goes round the frame, so the corner is the second character of the row
        // and the last but one. Offset 47 takes the final two of 49.
        EXPECT_EQ(row(2).substr(0, 2), " \xC9");
        EXPECT_EQ(row(2).substr(47), "\xBB ");
        for (int r = 3; r <= 13; ++r) {
            EXPECT_EQ(row(r).substr(0, 2), " \xBA") << r;
            EXPECT_EQ(row(r).substr(47), "\xBA ") << r;
        }
        // Margin and corner, 45 pieces of double rule, corner and margin: 2 + 45 + 2 = 49.
        EXPECT_EQ(row(14), " \xC8" + std::string(45, '\xCD') + "\xBC ");
    }
    EXPECT_NE(std::string(welcome_help_text).find("\xCD Welcome To Quillpost Magazine \xCD"), std::string::npos);
    EXPECT_NE(std::string(welcome_help_text).find("[I] for INSTANT QUIT"), std::string::npos);
    EXPECT_NE(std::string(reading_help_text).find("\xCD Quillpost Help! \xCD"), std::string::npos);
    EXPECT_NE(std::string(reading_help_text).find("[ESC]= Quit Article"), std::string::npos);
    // The exact bytes matter: the leading line feed is what puts the prompt on the last row, below
    // a blank one.
    EXPECT_EQ(std::string(pager_prompt), "\n   <D>Pgdown  <U>PgUp  <B>Begin  <L>Last Page   <ESC>Quit this article");
    EXPECT_EQ(std::string(brief_switch), "/0");
    // The parameter left empty after the semicolon counts as 0, so the sequence is a plain reset.
    EXPECT_EQ(std::string(attribute_reset), "\x1b[0;m");
    EXPECT_EQ(std::string(closing_reset), "\x1b[0;m");
}
