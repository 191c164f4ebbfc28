// The screen grid, its text-console operations and the ANSI interpreter.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/ansi_display.h"
#include "console/local_console.h"
#include "console/screen_grid.h"

namespace {

std::string row(const ScreenGrid& g, int r)
{
    std::array<char, screen_columns> scratch{};
    std::string s(g.row_text(r, scratch));
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

}  // namespace

TEST(TextConsole, WindowWrapsAtItsRightEdgeAndScrollsAtItsBottom)
{
    ScreenGrid g;
    g.set_text_colours(0, 3);
    g.set_text_window({10, 2, 13, 3});  // 4 columns, 2 rows
    g.write_string("abcdef");
    EXPECT_EQ(row(g, 2), "         abcd");
    EXPECT_EQ(row(g, 3), "         ef");
    g.write_string("gh");
    // The wrap after the last cell scrolled the window at once: the cursor is on its bottom row.
    EXPECT_EQ(row(g, 2), "         efgh");
    EXPECT_EQ(row(g, 3), "");
    EXPECT_EQ(g.text_row(), 3);
    EXPECT_EQ(g.text_column(), 10);
    g.write_string("ij");
    EXPECT_EQ(row(g, 2), "         efgh");
    EXPECT_EQ(row(g, 3), "         ij");
    EXPECT_EQ(g.at(10, 3).attr, 0x30);
    EXPECT_EQ(row(g, 1), "");
    EXPECT_EQ(row(g, 4), "");
}

TEST(TextConsole, ImpossibleWindowsAreIgnored)
{
    ScreenGrid g;
    g.set_text_window({5, 5, 20, 10});
    for (Rect bad : {Rect{0, 1, 80, 25}, Rect{1, 1, 81, 25}, Rect{1, 1, 80, 26}, Rect{30, 5, 29, 6},
                     Rect{5, 9, 6, 8}, Rect{1, 0, 5, 5}}) {
        g.set_text_window(bad);
        EXPECT_EQ(g.text_window(), (Rect{5, 5, 20, 10}));
    }
}

TEST(TextConsole, HelpSizedTextFillsFifteenRowsOfASixteenRowWindowWithoutScrolling)
{
    ScreenGrid g;
    g.at(17, 19) = Cell{'*', 0x07};
    g.set_text_window({17, 4, 65, 19});
    g.write_string(std::string(735, 'h'));
    EXPECT_EQ(g.text_row(), 19);
    EXPECT_EQ(g.text_column(), 17);
    EXPECT_EQ(g.at(17, 4).ch, 'h');
    EXPECT_EQ(g.at(65, 18).ch, 'h');
    EXPECT_EQ(g.at(17, 19).ch, '*');
}

TEST(TextConsole, SaveAndRestoreARectangle)
{
    ScreenGrid g;
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c)
            g.at(c, r) = Cell{static_cast<unsigned char>('A' + (r + c) % 26), static_cast<Attribute>(r)};
    const ScreenGrid before = g;
    const Rect area{17, 4, 65, 18};
    std::vector<unsigned char> buf(ScreenGrid::save_size(area));
    EXPECT_EQ(buf.size(), 1470u);
    g.save_rect(area, buf);
    EXPECT_EQ(buf[0], before.at(17, 4).ch);
    EXPECT_EQ(buf[1], before.at(17, 4).attr);
    g.set_text_window({17, 4, 65, 19});
    g.write_string(std::string(800, 'x'));
    EXPECT_FALSE(g == before);
    g.restore_rect(area, buf);
    for (int c = 17; c <= 65; ++c)
        g.at(c, 19) = before.at(c, 19);  // the 16th row is outside the saved area
    EXPECT_TRUE(g == before);
}

namespace {

struct Shown {
    ScreenGrid grid;
    int col, row, scrolls;
};

Shown show(const std::string& bytes, WrapMode mode)
{
    Shown s{};
    AnsiDisplay d(s.grid, mode);
    d.feed(bytes);
    s.col = d.column();
    s.row = d.row();
    s.scrolls = d.scrolls();
    return s;
}

}  // namespace

TEST(AnsiDisplay, TinyScripts)
{
    struct Case {
        const char* name;
        std::string in;
        std::vector<std::pair<int, std::string>> rows;
        int col, row;
    };
    const Case cases[] = {
        {"text and line breaks", "ab\r\ncd", {{1, "ab"}, {2, "cd"}}, 3, 2},
        {"position", "\x1b[3;5Hx\x1b[2Hy", {{2, "y"}, {3, "    x"}}, 2, 2},
        {"home", "\x1b[5;5H\x1b[Hz", {{1, "z"}}, 2, 1},
        {"relative moves", "\x1b[10;10H\x1b[2A\x1b[3Dq\x1b[Bw\x1b[Ce\x1b[A\x1b[Dr",
         {{8, "      q  r"}, {9, "       w e"}}, 11, 8},
        {"save and restore around a line break", "ab\x1b[s\r\n\x1b[ucd", {{1, "abcd"}}, 5, 1},
        {"clear homes", "xyz\x1b[2J", {{1, ""}}, 1, 1},
        {"tab and backspace", "a\tb\bc", {{1, "a       c"}}, 10, 1},
    };
    for (const Case& c : cases) {
        const Shown s = show(c.in, WrapMode::immediate);
        for (const auto& [r, text] : c.rows)
            EXPECT_EQ(row(s.grid, r), text) << c.name << " row " << r;
        EXPECT_EQ(s.col, c.col) << c.name;
        EXPECT_EQ(s.row, c.row) << c.name;
    }
}

TEST(AnsiDisplay, AttributesFollowThePcPalette)
{
    ScreenGrid g;
    AnsiDisplay d(g);
    d.feed("\x1b[1;31;44ma\x1b[0;mb\x1b[5;36mc\x1b[;32md\x1b[33m\x1b[me");
    EXPECT_EQ(g.at(1, 1).attr, 0x1C);  // bright red on blue
    EXPECT_EQ(g.at(2, 1).attr, 0x07);  // "\e[0;m" resets
    EXPECT_EQ(g.at(3, 1).attr, 0x83);  // blink cyan
    EXPECT_EQ(g.at(4, 1).attr, 0x02);  // empty parameter counts as 0
    EXPECT_EQ(g.at(5, 1).attr, 0x07);
    EXPECT_EQ(d.attribute(), 0x07);
}

TEST(AnsiDisplay, TheTwoKindsOfDisplayDifferOnlyWhereTheyShould)
{
    const std::string col80 = "\x1b[5;80HX\r\n";
    const Shown at_once = show(col80, WrapMode::immediate);
    const Shown late = show(col80, WrapMode::deferred);
    EXPECT_EQ(at_once.row, 7);  // wrapped after X, then the line break
    EXPECT_EQ(late.row, 6);

    const std::string clear = "\x1b[9;9H\x1b[2J";
    EXPECT_EQ(show(clear, WrapMode::immediate).row, 1);
    EXPECT_EQ(show(clear, WrapMode::deferred).row, 9);

    // Filling the last cell of the screen scrolls at once on one, not on the other.
    const std::string corner = "\x1b[25;80H#";
    EXPECT_EQ(show(corner, WrapMode::immediate).scrolls, 1);
    EXPECT_EQ(show(corner, WrapMode::deferred).scrolls, 0);
    // A line break on the bottom row scrolls on both.
    EXPECT_EQ(show("\x1b[25;1Hx\r\n", WrapMode::deferred).scrolls, 1);
}

// However the bytes are cut into pieces, the display ends the same.
TEST(AnsiDisplay, PiecesEndAsTheWhole)
{
    const std::string bytes = std::string("\x1b[2J\x1b[H\x1b[1;33mHead\x1b[0m\r\n") + std::string(85, 'w') +
                              "\x1b[5;10H\x1b[;44mx\x1b[?25h\x1b[12\x1b[3Cy\x1bZ\x01\x02\tz\b\x00q" +
                              "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;31mlong\x1b[99999;1H\x1b[m\r\nend";
    ScreenGrid whole_grid;
    AnsiDisplay whole(whole_grid, WrapMode::deferred);
    whole.feed(bytes);
    for (std::size_t piece : {1u, 2u, 3u, 7u, 64u}) {
        ScreenGrid grid;
        AnsiDisplay d(grid, WrapMode::deferred);
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            d.feed(std::string_view(bytes).substr(at, piece));
        EXPECT_TRUE(grid == whole_grid) << piece;
        EXPECT_EQ(d.column(), whole.column()) << piece;
        EXPECT_EQ(d.row(), whole.row()) << piece;
        EXPECT_EQ(d.attribute(), whole.attribute()) << piece;
    }
}

// Skimming follows the cursor, colours and scrolls as drawing does, leaving the cells alone.
TEST(AnsiDisplay, SkimmingEndsWhereDrawingEnds)
{
    const std::vector<std::string> skimmed = {
        "short",
        std::string(80, 'a'),                       // exactly to column 80
        std::string(79, 'b') + "\r\n" + std::string(161, 'c'),
        std::string(26 * 80 + 5, 'd'),              // scrolls
        "\x1b[24;78Hxyz\x1b[1;31m\x1b[s" + std::string(3, 'e'),
    };
    for (WrapMode mode : {WrapMode::immediate, WrapMode::deferred})
        for (const std::string& bytes : skimmed) {
            ScreenGrid drawn_grid, skimmed_grid;
            AnsiDisplay drawn(drawn_grid, mode), skimming(skimmed_grid, mode);
            drawn.feed(bytes);
            EXPECT_TRUE(skimming.skim(bytes));
            EXPECT_EQ(skimming.column(), drawn.column()) << bytes.size();
            EXPECT_EQ(skimming.row(), drawn.row()) << bytes.size();
            EXPECT_EQ(skimming.wrap_pending(), drawn.wrap_pending()) << bytes.size();
            EXPECT_EQ(skimming.scrolls(), drawn.scrolls()) << bytes.size();
            EXPECT_EQ(skimming.attribute(), drawn.attribute()) << bytes.size();
            EXPECT_TRUE(skimmed_grid == ScreenGrid{});  // nothing drawn
            const std::string next = "\x1b[u!";
            drawn.feed(next);
            skimming.feed(next);
            EXPECT_EQ(skimming.column(), drawn.column()) << bytes.size();
        }
}

TEST(LocalConsole, ColoursFromAResetArePaintedAsTheDisplaysDefaults)
{
    struct Case {
        Attribute attr;
        ColourSource colours;
        const char* sgr;
    };
    const Case cases[] = {
        {0x07, default_colours, "\x1b[0m"},
        {0x0F, default_colours, "\x1b[0;1m"},
        {0x07, 0, "\x1b[0;37;40m"},            // white on black set by colour codes stays explicit
        {0x30, default_colours, "\x1b[0;30;46m"},  // the help box's black on cyan
        {0x17, default_foreground, "\x1b[0;44m"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(attribute_sequence(c.attr, c.colours), c.sgr) << int(c.attr);

    // The interpreter records where a cell's colours came from.
    ScreenGrid g;
    AnsiDisplay d(g);
    d.feed("\x1b[0;36ma\x1b[0mb\x1b[2J");
    EXPECT_EQ(g.at(1, 1).colours, default_colours);
    d.feed("\x1b[44m\x1b[2Jc");
    EXPECT_EQ(g.at(5, 5).colours, default_foreground);
    EXPECT_EQ(g.at(1, 1).colours, default_foreground);
}

// The local console interprets what was sent only when the grid is wanted, and
// skips what a later clear makes moot; it must end exactly where feeding every byte does.
TEST(LocalConsole, GridLearnedLateMatchesEveryByteInterpreted)
{
    struct Case {
        const char* what;
        std::vector<std::string> chunks;
    };
    const std::string page = std::string("\x1b[2J\x1b[H\x1b[1;33mTitle\x1b[0m\r\n") + std::string(200, 'x') + "\r\n";
    const std::vector<Case> cases = {
        {"one screen", {page}},
        {"screens in a row", {page, page + "\x1b[5;5Hy", "\x1b[2J\x1b[Hz"}},
        {"colours and saved cursor carried across a clear", {"\x1b[44m\x1b[7;9H\x1b[s", "\x1b[2Jw\x1b[u!"}},
        // Without a home, a deferred display keeps the cursor where the clear found it.
        {"cursor carried across a clear", {std::string(79, 'a') + "bc\x1b[3B", "\x1b[2Jq"}},
        {"the clear cut inside a sequence", {"x\x1b[2Jold\x1b[5", "\x1b[2Jnew"}},
        {"scrolling before the last clear", {std::string(30, '\n'), "\x1b[2Jafter"}},
        {"more than the backlog holds", {std::string(70000, 'k'), "\x1b[31mtail"}},
        {"screens past the backlog", std::vector<std::string>(80, page + "\x1b[3;3H\x1b[s\x1b[44mmore")},
    };
    // Trimmed: the console trims the backlog before every wait for a key.
    for (const bool trimmed : {false, true})
        for (const Case& c : cases) {
            ScreenGrid direct;
            AnsiDisplay eager(direct, WrapMode::deferred);
            LocalConsole local;
            for (const std::string& chunk : c.chunks) {
                eager.feed(chunk);
                local.mirror(chunk);
                if (trimmed)
                    local.trim();
            }
            EXPECT_TRUE(local.grid() == direct) << c.what << (trimmed ? ", trimmed" : "");
            // What comes next lands where it would have: the cursor and colours were followed too.
            eager.feed("#\x1b[u%");
            local.mirror("#\x1b[u%");
            EXPECT_TRUE(local.grid() == direct) << c.what << (trimmed ? ", trimmed" : "");
        }
}
