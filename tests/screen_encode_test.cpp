// The re-encoder: the same cells on both kinds of display, in fewer bytes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/ansi_display.h"
#include "tools/qpc/issue_encode.h"
#include "tools/qpc/screen_check.h"
#include "tools/qpc/screen_encode.h"

namespace {

// What a screen leaves on a display that wraps at once and on one that wraps late.
struct Look {
    ScreenGrid at_once, late;
    int column_at_once = 0, row_at_once = 0, column_late = 0, row_late = 0;
    Attribute attr = 0;
    ColourSource colours = 0;
    bool scrolled = false;
    friend bool operator==(const Look&, const Look&) = default;
};

Look look_of(std::string_view stored)
{
    Look l;
    AnsiDisplay a(l.at_once, WrapMode::immediate);
    AnsiDisplay b(l.late, WrapMode::deferred);
    const std::string sent = "\x1b[25;1H" + screen_as_sent(stored);
    a.feed(sent);
    b.feed(sent);
    l.column_at_once = a.column();
    l.row_at_once = a.row();
    l.column_late = b.column();
    l.row_late = b.row();
    l.attr = a.attribute();
    l.colours = a.colours();
    l.scrolled = a.scrolls() || b.scrolls();
    return l;
}

std::string faults_of(std::string_view bytes, ScreenRole role)
{
    Faults faults;
    screen_check(bytes, role, "screen", [](std::size_t) { return 1; }, faults);
    std::string s;
    for (const Fault& f : faults)
        s += f.text() + "\n";
    return s;
}

// Checks one re-encoding against its source: the promises a caller relies on.
void expect_same_screen(std::string_view source, std::string_view encoded, ScreenRole role, const std::string& what)
{
    EXPECT_EQ(encoded.substr(0, 7), "\x1b[2J\x1b[H") << what;
    EXPECT_TRUE(look_of(encoded) == look_of(source)) << what;
    EXPECT_EQ(faults_of(encoded, role), "") << what;
    EXPECT_LE(screen_line_bytes(encoded), screen_line_bytes(source)) << what;
}

const std::string clear = "\x1b[2J\x1b[H";

}  // namespace

TEST(ScreenEncode, DrawsTheSameCellsOnBothDisplays)
{
    struct Case {
        const char* what;
        std::string source;
        ScreenRole role = ScreenRole::full_screen;
    };
    const std::vector<Case> cases = {
        {"plain lines", clear + "one\ntwo\n\nfour\x1b[0m\n"},
        {"a colour on every cell", clear + "\x1b[1;33mA\x1b[1;33mB\x1b[1;33mC\x1b[0m\n"},
        {"bold then plain needs a reset", clear + "\x1b[1;31mR\x1b[0;32mG\x1b[0;1mB\x1b[0m\n"},
        {"explicit white on black is not the default", clear + "\x1b[37;40mW\x1b[0mD  \x1b[37mE\x1b[0m\n"},
        {"coloured spaces at the end of a line", clear + "\x1b[44m" + std::string(12, ' ') + "\x1b[0m\nnext\n"},
        {"blink and a background", clear + "\x1b[5;47mX\x1b[0m  \x1b[5mY\x1b[0m\n"},
        {"a full row runs on into the next", clear + std::string(80, 'x') + "yz\x1b[0m\n"},
        {"column 80 of row 24, then home", clear + "\x1b[24;80HZ\x1b[1;1H\x1b[0m"},
        {"the cursor ends above what was drawn", clear + "\x1b[10;5Hlow\x1b[3;40H\x1b[0m"},
        {"far apart on the screen", clear + "\x1b[2;70Htop\x1b[20;3Hbottom\n\x1b[0m"},
        {"moves back and down", clear + "\x1b[5;20Hb\x1b[5Da\x1b[Bc\x1b[2Ad\x1b[0m\n"},
        {"an article page ends on row 23", clear + "\x1b[1;37;44m Title \x1b[0m\n\nBody text\x1b[23;1H\x1b[0m",
         ScreenRole::article_page},
        {"a screen drawn twice", clear + "old text\x1b[2J\x1b[Hnew\x1b[0m\n"},
        {"cursor save and restore", clear + "ab\x1b[s\n\x1b[ucd\x1b[0m\n"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(faults_of(c.source, c.role), "") << c.what;
        expect_same_screen(c.source, screen_encode(c.source), c.role, c.what);
    }
}

TEST(ScreenEncode, ColoursOnlyWhereTheyChangeAndMovesOverBlanks)
{
    EXPECT_EQ(screen_encode(clear + "\x1b[1;33mA\x1b[1;33mB\x1b[0m"), clear + "\x1b[1;33mAB\x1b[0m");
    EXPECT_EQ(screen_encode(clear + "A" + std::string(40, ' ') + "B\n"), clear + "A\x1b[40CB\n");
    // Three blanks print cheaper than a move; a new line is one LF, as the line carries it: CR LF.
    EXPECT_EQ(screen_encode(clear + "\x1b[0mA   B\x1b[0m\n\n"), clear + "A   B\n\n");
    // Ending at the start of the next row: a line break, not a last blank that leaves a wrap pending.
    EXPECT_EQ(screen_encode(clear + "\x1b[22;1H" + std::string(79, 'x') + "\n\x1b[0m"),
              clear + "\x1b[22H" + std::string(79, 'x') + "\n");
}

TEST(ScreenEncode, ScreensItCannotImproveComeBackAsTheyAre)
{
    const std::vector<std::string> kept = {
        clear + "hi\n",                // already as short as it gets
        clear + "ring\a\n",            // the bell must still sound
        "no clear first\n",            // not a whole screen
        clear + "\x1b[25;1H" + std::string(90, 'x'),  // scrolls a display
    };
    for (const std::string& s : kept)
        EXPECT_EQ(screen_encode(s), s);
}

TEST(ScreenEncode, EveryScreenOfTheIssue)
{
    Faults faults;
    IssueSource issue = issue_read(std::string(QUILLPOST_CONTENT_DIR) + "/issue.txt", faults);
    ASSERT_TRUE(faults.empty()) << faults.front().text();
    std::size_t source_bytes = 0, encoded_bytes = 0;
    int screens = 0;
    issue_each_screen(issue, [&](const std::string& name, std::string& bytes, ScreenRole role) {
        const std::string encoded = screen_encode(bytes);
        expect_same_screen(bytes, encoded, role, name);
        source_bytes += screen_line_bytes(bytes);
        encoded_bytes += screen_line_bytes(encoded);
        ++screens;
    });
    EXPECT_GT(screens, 100);
    EXPECT_LT(encoded_bytes, source_bytes);
}
