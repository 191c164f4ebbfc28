// The reader's loops against a scripted console: page one, pager, sections, ads, help, goodbye.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "console/output_encoder.h"
#include "content/catalogue.h"
#include "content/issue.h"
#include "content/reading_events.h"
#include "reader/entry.h"
#include "reader/main_menu.h"
#include "sections/ad_section.h"
#include "sections/brief_mode.h"
#include "sections/help.h"
#include "sections/pager.h"
#include "sections/section_menu.h"
#include "tests/issue_names.h"
#include "tests/scripted_console.h"

namespace {

// The loops' reading events, which these tests do not follow.
UnheardReading quiet;

// What show_screen sends for a screen or text.
std::string sent_screen(std::string_view s)
{
    // Ends with the one extra break that show_screen adds after the text's own line breaks.
    std::string out;
    output_crlf(s, out);
    return out + "\r\n";
}
std::string sent_screen(const Screen& s) { return sent_screen(s.view()); }
// The form for what goes out through show_text, such as the pager prompt: line breaks converted,
// none added.
std::string sent_text(std::string_view s)
{
    std::string out;
    output_crlf(s, out);
    return out;
}

// The index counts from 0, so page_turn(a, 4) is the fifth page with the prompt after it.
std::string page_turn(const Article& a, int index)
{
    return sent_screen(a.pages[index]) + sent_text(pager_prompt);
}

int count_of(const std::string& haystack, const std::string& needle)
{
    int n = 0;
    // The search moves on by one character, not by the needle's length, so overlapping matches
    // count too: "aa" is found twice in "aaa".
    for (auto at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1))
        ++n;
    return n;
}

// brief_mode is a global that outlives a test. The destructor clears it on each way out, a failed
// ASSERT included, but sets false and does not bring back an earlier value, so these guards must
// not be nested.
struct BriefMode {
    explicit BriefMode(bool on) { brief_mode = on; }
    ~BriefMode() { brief_mode = false; }
};

// Returns a reference into the catalogue's own data, taking the first match in catalogue order.
// Direct articles and ads are passed over. With no match it throws, so the test fails with a
// reason.
const Article& first_article_with_pages(int pages)
{
    for (const CatalogueEntry& e : catalogue.sections)
        if (const auto* p = std::get_if<const PagedSection*>(&e.section))
            for (int i = 0; i < (*p)->article_count; ++i)
                if ((*p)->articles[i].page_count == pages)
                    return (*p)->articles[i];
    throw std::runtime_error("no such article");
}

}  // namespace

TEST(Entry, OnlyAnExactFirstSlashZeroLeavesOutTheIntro)
{
    struct Case {
        std::vector<const char*> args;
        bool brief;
    };
    const Case cases[] = {
        {{"quillpost"}, false},
        {{"quillpost", "/0x"}, false},
        {{"quillpost", "/O"}, false},
        {{"quillpost", "0"}, false},
        {{"quillpost", "/00"}, false},
        {{"quillpost", "x", "/0"}, false},
        {{"quillpost", "/0"}, true},
        {{"quillpost", "/0", "more", "args"}, true},
    };
    for (const Case& c : cases) {
        ScriptedConsole con({press("x"), press("x"), press("I")});
        const auto end = run_scripted([&] { reader_start(static_cast<int>(c.args.size()), c.args.data(), quiet); });
        EXPECT_FALSE(end.input_ended) << c.args.size();
        const std::string expected_start = sent_screen(c.brief ? main_menu_screen : intro_screens[0]);
        // The first screen is enough to tell the two starts apart, so the rest of the output is
        // left unchecked.
        EXPECT_EQ(con.sent().substr(0, expected_start.size()), expected_start) << c.args.back();
        EXPECT_EQ(brief_mode, c.brief) << c.args.back();
        // reader_start leaves the global as the arguments set it, and no BriefMode guard is used
        // here, so it is cleared by hand for the next case.
        brief_mode = false;
    }
}

TEST(Entry, IntroKeysAreNotCommandsAndTypedAheadKeysAreDropped)
{
    const char* argv[] = {"quillpost"};
    // I at the first intro and Q at the second are only "a key"; E V typed while page one
    // was being written are dropped, so the I pressed after it quits.
    ScriptedConsole con({press("I"), press_after("x", "Q"), press_after("EV", "i")});
    const auto end = run_scripted([&] { reader_start(1, argv, quiet); });
    EXPECT_FALSE(end.input_ended);
    EXPECT_EQ(con.sent(), sent_screen(intro_screens[0]) + sent_screen(intro_screens[1]) + sent_screen(main_menu_screen));
}

TEST(MainMenu, EveryOtherByteDoesNothingAtAll)
{
    const std::string commands = "ABEFHINQRSVWabefhinqrsvw";
    std::vector<ScriptStep> script;
    for (int b = 1; b < 256; ++b)
        if (commands.find(static_cast<char>(b)) == std::string::npos)
            script.push_back(press(std::string(1, static_cast<char>(b))));
    script.push_back(press("I"));
    ScriptedConsole con(script);
    run_scripted([] { run_main_menu(quiet); });
    // The loop does not draw page one itself: it expects the caller to have shown it, so a run of
    // ignored keys sends nothing at all.
    EXPECT_EQ(con.sent(), "");
    // One wait for each key proves that no ignored byte swallowed the one after it.
    EXPECT_EQ(con.waits(), static_cast<int>(script.size()));
}

TEST(MainMenu, EachSectionKeyOpensItsSectionAndPageOneIsRedrawnOnce)
{
    for (const CatalogueEntry& e : catalogue.sections) {
        // Catalogue keys are capital letters; the sum gives the small one, as 'E' 69 - 65 + 97 =
        // 101 'e'.
        for (char key : {e.key, static_cast<char>(e.key - 'A' + 'a')}) {
            // Escape leaves all three kinds of section, so one script fits them: open, leave, quit
            // from page one.
            ScriptedConsole con({press(std::string(1, key)), press("\x1b"), press("I")});
            run_scripted([] { run_main_menu(quiet); });
            std::string first;
            if (const auto* p = std::get_if<const PagedSection*>(&e.section))
                first = sent_screen((*p)->menu);
            else if (const auto* d = std::get_if<const DirectArticle*>(&e.section))
                first = page_turn((*d)->article, 0);  // nothing written before the first page
            else
                first = sent_screen(std::get<const AdSection*>(e.section)->menu);
            EXPECT_EQ(con.sent().substr(0, first.size()), first) << key;
            const std::string page_one = sent_screen(main_menu_screen);
            // Since the loop does not draw page one on entry, the single copy is the one drawn on
            // coming back, and it must be the last thing sent.
            EXPECT_EQ(count_of(con.sent(), page_one), 1) << key;
            EXPECT_TRUE(con.sent().ends_with(page_one)) << key;
        }
    }
}

TEST(MainMenu, QuitLeavesThroughTheGoodbyeAndTwoResets)
{
    // Two keys typed right after Q pass both goodbye screens without a wait.
    ScriptedConsole con({press("q"), press_after("xy", "")});
    const auto end = run_scripted([] { run_main_menu(quiet); });
    EXPECT_FALSE(end.input_ended);
    EXPECT_EQ(con.sent(), sent_screen(goodbye_screens[0]) + sent_screen(goodbye_screens[1]) +
                              sent_screen(closing_verse) + "\x1b[0;m\r\n\x1b[0;m\r\n");
}

TEST(MainMenu, BriefQuitHasNoGoodbyeArtAndNoWaits)
{
    BriefMode brief(true);
    ScriptedConsole con({press("Q")});
    run_scripted([] { run_main_menu(quiet); });
    EXPECT_EQ(con.sent(), sent_screen(closing_verse) + "\x1b[0;m\r\n\x1b[0;m\r\n");
    // The one wait is for Q itself.
    EXPECT_EQ(con.waits(), 1);
}

TEST(Pager, KeysOfAFivePageArticle)
{
    const Article& a = first_article_with_pages(5);
    // L shows page 5, U page 4, u page 3, B page 1, U on page 1 shows it again, d page 2, ESC leaves.
    ScriptedConsole con({press("L"), press("U"), press("u"), press("B"), press("U"), press("d"), press("\x1b")});
    run_scripted([&] { read_article(a, quiet); });
    // Indices count from 0, so the script's pages 5, 4, 3, 1, 1, 2 are 4, 3, 2, 0, 0, 1 here,
    // after the first page that is shown on entry.
    EXPECT_EQ(con.sent(), page_turn(a, 0) + page_turn(a, 4) + page_turn(a, 3) + page_turn(a, 2) + page_turn(a, 0) +
                              page_turn(a, 0) + page_turn(a, 1));
}

TEST(Pager, DownOnTheLastPageLeavesLikeEscape)
{
    const Article& a = first_article_with_pages(3);
    // The third D leaves from index 2. The pager ignores I, so if it were still running it would
    // use that key up too and end with input_ended true.
    ScriptedConsole con({press("D"), press("D"), press("D"), press("I")});
    const auto end = run_scripted([&] { read_article(a, quiet); });
    EXPECT_FALSE(end.input_ended);  // returned, not run out of keys
    EXPECT_EQ(con.sent(), page_turn(a, 0) + page_turn(a, 1) + page_turn(a, 2));
}

TEST(Pager, OnePageArticle)
{
    const Article& a = first_article_with_pages(1);
    ScriptedConsole con({press("B"), press("u"), press("L"), press("D")});
    run_scripted([&] { read_article(a, quiet); });
    // The page is shown once on entry and again for B, u and L, as first, previous and last are
    // all the same page. D then leaves without writing.
    EXPECT_EQ(con.sent(), page_turn(a, 0) + page_turn(a, 0) + page_turn(a, 0) + page_turn(a, 0));
}

TEST(Pager, IgnoredKeysWriteNothingAndExtendedKeysNeverBecomeLetters)
{
    const Article& a = first_article_with_pages(3);
    // 0 then 66 ('B', F8) and 0 then 68 ('D', F10): the scan codes are never taken for
    // letters; x, q, i, 5 are not pager keys.
    ScriptedConsole con({press(std::string("\0B", 2)), press(std::string("\0D", 2)), press("x"), press("q"),
                         press("i"), press("5"), press("\x1b")});
    const auto end = run_scripted([&] { read_article(a, quiet); });
    EXPECT_FALSE(end.input_ended);
    EXPECT_EQ(con.sent(), page_turn(a, 0));
}

TEST(Pager, PageAndCursorKeysActAsTheLetters)
{
    const Article& a = first_article_with_pages(4);
    // Builds the two bytes of an extended key, a zero and then the scan code. The braces list
    // characters, so the zero is kept.
    const auto ext = [](std::uint8_t scan) { return std::string{'\0', static_cast<char>(scan)}; };
    struct Case {
        const char* name;
        std::string keys;  // one key per wait, from the first page
        std::vector<int> pages;
    };
    // With four pages, End goes to index 3 and the three keys after it step back to 2, 1 and 0.
    const Case cases[] = {
        {"page down, down, right", ext(SCAN_PGDN) + ext(SCAN_DOWN) + ext(SCAN_RIGHT), {1, 2, 3}},
        {"space", " ", {1}},
        {"end, then page up, up, left", ext(SCAN_END) + ext(SCAN_PGUP) + ext(SCAN_UP) + ext(SCAN_LEFT),
         {a.page_count - 1, a.page_count - 2, a.page_count - 3, a.page_count - 4}},
        {"home", ext(SCAN_END) + ext(SCAN_HOME), {a.page_count - 1, 0}},
    };
    for (const Case& c : cases) {
        std::vector<ScriptStep> script;
        // Cuts the string into keys: a zero byte takes its scan code with it, other bytes stand
        // alone. The first case has 6 bytes, so i is 0, 2 and 4 and gives three steps.
        for (std::size_t i = 0; i < c.keys.size(); i += c.keys[i] == '\0' ? 2 : 1)
            script.push_back(press(c.keys.substr(i, c.keys[i] == '\0' ? 2 : 1)));
        // None of the cases leaves the article by itself, so Escape ends the loop.
        script.push_back(press("\x1b"));
        ScriptedConsole con(script);
        run_scripted([&] { read_article(a, quiet); });
        std::string want = page_turn(a, 0);
        for (int p : c.pages)
            want += page_turn(a, p);
        EXPECT_EQ(con.sent(), want) << c.name;
    }
}

TEST(Pager, ARemoteCursorKeyLeavesTheArticleByItsEscape)
{
    const Article& a = first_article_with_pages(3);
    // A terminal sends cursor down as these three bytes. The first already ends the pager, so the
    // B is not taken as the key for the first page, which would show it a second time.
    ScriptedConsole con({press("\x1b[B")});
    const auto end = run_scripted([&] { read_article(a, quiet); });
    EXPECT_FALSE(end.input_ended);
    EXPECT_EQ(con.sent(), page_turn(a, 0));
}

TEST(Pager, KeysTypedWhileAPageIsWrittenAreDropped)
{
    const Article& a = first_article_with_pages(5);
    // The three L are waiting before the pager asks for a key, and D is pressed once it does. Had
    // an L been kept, the last page, index 4, would have followed instead of index 1.
    ScriptedConsole con({press_after("LLL", "D"), press("\x1b")});
    run_scripted([&] { read_article(a, quiet); });
    EXPECT_EQ(con.sent(), page_turn(a, 0) + page_turn(a, 1));
}

TEST(SectionMenu, LettersOpenArticlesAndLettersBeyondAreIgnored)
{
    const PagedSection& s = editors_section;
    ASSERT_EQ(s.article_count, 2);
    // With two articles only A and B open one, so C, d, E and f write nothing. Escape brings back
    // the menu after the first article. In the second, L goes to the last page, where D leaves,
    // and r then leaves the menu.
    ScriptedConsole con({press("C"), press("d"), press("E"), press("f"), press("a"), press("\x1b"), press("B"),
                         press("L"), press("D"), press("r")});
    // Stays false unless the menu loop returns: quitting goes through end_program, which does not
    // come back to the line that sets it.
    bool left = false;
    run_scripted([&] {
        run_section_menu(s, quiet);
        left = true;
    });
    const Article& a = s.articles[0];
    const Article& b = s.articles[1];
    EXPECT_TRUE(left) << "r, the last key of the script, left the menu";
    // Opening an article from the menu first sends a bare clear with no line break after it. The
    // menu is written again after each article.
    EXPECT_EQ(con.sent(), sent_screen(s.menu) + "\x1b[2J" + page_turn(a, 0) + sent_screen(s.menu) + "\x1b[2J" +
                              page_turn(b, 0) + page_turn(b, b.page_count - 1) + sent_screen(s.menu));
}

TEST(SectionMenu, LeavingKeysAndQuitting)
{
    for (const char* key : {"R", "r", "\x1b"}) {
        ScriptedConsole con({press(key)});
        bool left = false;
        run_scripted([&] {
            run_section_menu(views_section, quiet);
            left = true;
        });
        EXPECT_TRUE(left) << key;
        EXPECT_EQ(con.sent(), sent_screen(views_section.menu));
    }
    {
        // Unlike R and Escape, i ends the whole program, and it does so without the closing verse.
        ScriptedConsole con({press("i")});
        const auto end = run_scripted([] { run_section_menu(views_section, quiet); });
        EXPECT_FALSE(end.input_ended);
        EXPECT_EQ(con.sent(), sent_screen(views_section.menu));
    }
    {
        // Q in a section: the closing sequence with one reset, not page one's two.
        BriefMode brief(true);
        ScriptedConsole con({press("Q")});
        run_scripted([] { run_section_menu(views_section, quiet); });
        EXPECT_EQ(con.sent(), sent_screen(views_section.menu) + sent_screen(closing_verse) + "\x1b[0;m\r\n");
    }
}

TEST(SectionMenu, OnePageArticleReturnsToTheMenuOnDown)
{
    const PagedSection& s = shareware_section;
    ASSERT_EQ(s.article_count, 6);
    // F is the sixth letter and opens index 5. Its only page is also its last, so D goes straight
    // back to the menu, and R is then read there.
    ScriptedConsole con({press("F"), press("D"), press("R")});
    run_scripted([&] { run_section_menu(s, quiet); });
    EXPECT_EQ(con.sent(), sent_screen(s.menu) + "\x1b[2J" + page_turn(s.articles[5], 0) + sent_screen(s.menu));
}

TEST(AdSection, KeysShowAdsAndTheDismissingKeyIsNoCommand)
{
    const AdSection& s = ads_section;
    // J, k: the ninth and tenth ads; Q dismisses the first without quitting; a cursor key's 0
    // dismisses the second and its scan code ('H', 72) is dropped; L, M, I-less keys ignored.
    ScriptedConsole con({press("J"), press("Q"), press("k"), press(std::string("\0H", 2)), press("L"), press("m"),
                         press("z"), press("R")});
    bool left = false;
    run_scripted([&] {
        run_ad_section(s, quiet);
        left = true;
    });
    EXPECT_TRUE(left) << "R, the last key of the script, left the menu";
    // Ad letters skip I, which quits: A to H are indices 0 to 7, J is 8 and K is 9. The menu comes
    // back after each ad. Had the scan code 72 been kept, it would have opened the ad for H, index
    // 7.
    EXPECT_EQ(con.sent(), sent_screen(s.menu) + sent_screen(s.ads[8]) + sent_screen(s.menu) + sent_screen(s.ads[9]) +
                              sent_screen(s.menu));
}

TEST(AdSection, ITypedAtTheMenuQuitsInsteadOfShowingAnAd)
{
    ScriptedConsole con({press("I")});
    const auto end = run_scripted([] { run_ad_section(ads_section, quiet); });
    EXPECT_FALSE(end.input_ended);
    EXPECT_EQ(con.sent(), sent_screen(ads_section.menu));
}

TEST(AdSection, ATypedAheadKeyDismissesAnAdAtOnce)
{
    ScriptedConsole con({press("a"), press_after("x", "R")});
    run_scripted([] { run_ad_section(ads_section, quiet); });
    // x was typed while the ad was written: it dismissed the ad; R, pressed at the menu, left.
    EXPECT_EQ(con.sent(), sent_screen(ads_section.menu) + sent_screen(ads_section.ads[0]) + sent_screen(ads_section.menu));
}

namespace {

// The help box's area as the grid shows it.
std::string box_area(const ScreenGrid& g)
{
    // Joins the rows without separators, the same layout as the help text it is compared with.
    // Colours are left out and have to be checked apart.
    std::string s;
    for (int row = help_top; row < help_top + help_rows; ++row)
        for (int col = help_left; col < help_left + help_columns; ++col)
            s += static_cast<char>(g.at(col, row).ch);
    return s;
}

}  // namespace

TEST(Help, F1ShowsTheTextForTheMenuAndTheKeyRestoresTheScreen)
{
    struct Case {
        const char* where;
        const char* text;
        std::function<void()> run;
    };
    // The page one loop does not draw its screen, so that case shows it first. The two menu loops
    // draw their own.
    const Case cases[] = {
        {"page one", welcome_help_text, [] { show_screen(main_menu_screen); run_main_menu(quiet); }},
        {"section menu", reading_help_text, [] { run_section_menu(editors_section, quiet); }},
        {"ad menu", reading_help_text, [] { run_ad_section(ads_section, quiet); }},
    };
    for (const Case& c : cases) {
        ScriptedConsole con({press(f1_key), press("I")});
        ScreenGrid before, during;
        bool checked = false;
        // Look at the grid while the box is up: the key that closes it is read then.
        struct Peek final : ConsoleDevice {
            // References, so the grids and the flag that the test checks afterwards are its own
            // variables, and they must outlive this object.
            ScriptedConsole& inner;
            ScreenGrid& before;
            ScreenGrid& during;
            bool& checked;
            int reads = 0;
            Peek(ScriptedConsole& i, ScreenGrid& b, ScreenGrid& d, bool& c) : inner(i), before(b), during(d), checked(c) {}
            void output(std::string_view bytes) override { inner.output(bytes); }
            void discard_keys() override { inner.discard_keys(); }
            Key next_key() override
            {
                ++reads;
                // At the first read the menu is on the screen and no key has acted yet.
                if (reads == 1)
                    before = inner.local().grid();
                // F1 is two bytes and takes reads 1 and 2. The third read is the wait for the
                // closing key, while the box is still on the screen.
                if (reads == 3) {
                    during = inner.local().grid();
                    checked = true;
                }
                return inner.next_key();
            }
            LocalConsole& local() override { return inner.local(); }
            [[noreturn]] void end_program(EndReason why) override { inner.end_program(why); }
            void watch(LineWatcher* w) override { inner.watch(w); }
            WindowSize window_size() const override { return inner.window_size(); }
            Charset charset() const override { return inner.charset(); }
        } peek(con, before, during, checked);
        // From here the loops read and write through peek, which hands each call on to con, so the
        // script and the sent bytes still live there.
        console_attach(peek);
        // The lambda is called on the spot, so the run is over before the checks below. In spite
        // of its name the string holds what the whole run sent, not just the part before the box.
        const std::string sent_before_box = [&] {
            run_scripted(c.run);
            return con.sent();
        }();
        // Without a third read the grid in during was never filled, and the comparisons below
        // would mean nothing.
        ASSERT_TRUE(checked) << c.where;
        EXPECT_EQ(box_area(during), std::string(c.text, help_text_size)) << c.where;
        EXPECT_EQ(during.at(help_left, help_top).attr, 0x30) << c.where;  // black on cyan
        const int below = help_top + help_rows;
        EXPECT_EQ(during.at(help_left, below), before.at(help_left, below)) << c.where;  // the row below is never written
        EXPECT_TRUE(con.local().grid() == before) << c.where;  // the key restored every cell
        EXPECT_EQ(con.local().grid().text_window(), whole_screen) << c.where;
        // Nothing of the box went to standard output, and the menu did not redraw.
        EXPECT_EQ(count_of(sent_before_box, std::string(c.text, 20)), 0) << c.where;
    }
}

TEST(Help, OtherExtendedKeysAndBriefModeDrawNothing)
{
    for (bool brief : {false, true}) {
        BriefMode mode(brief);
        // Up (72, 'H') and Page Down (81, 'Q') at page one, then F1: in brief mode even F1 draws nothing.
        ScriptedConsole con({press(std::string("\0H", 2)), press(std::string("\0Q", 2)),
                             press(brief ? f1_key : std::string("\0D", 2)), press("I")});
        // The loop draws nothing on entry, so this grid must still match after the keys. Taken as
        // letters, the scan codes would open the section under H and quit on Q.
        const ScreenGrid before = con.local().grid();
        const auto end = run_scripted([] { run_main_menu(quiet); });
        EXPECT_FALSE(end.input_ended);
        EXPECT_EQ(con.sent(), "");  // Humor was not opened, the program did not quit
        EXPECT_TRUE(con.local().grid() == before);
    }
}

TEST(Help, ClosingWithAnExtendedKeyDropsItsScanCode)
{
    // F1, then Up closes the box: its 0 closes it and its 72 ('H') is dropped by the next wait.
    ScriptedConsole con({press(f1_key), press(std::string("\0H", 2)), press("I")});
    show_screen(main_menu_screen);
    // Drops the bytes of page one, so the last check sees just what the loop wrote. It must be
    // nothing: the box stays off standard output and the stray 72 opens no section.
    con.take_new_output();
    const auto end = run_scripted([] { run_main_menu(quiet); });
    EXPECT_FALSE(end.input_ended);
    EXPECT_EQ(con.take_new_output(), "");
}

TEST(Help, AThousandBoxesLeaveTheScreenAndWindowWhole)
{
    std::vector<ScriptStep> script;
    // Each round opens the box and closes it, 2000 steps in all. A cell or a window setting that
    // one round failed to put back would show in the final grid.
    for (int i = 0; i < 1000; ++i) {
        script.push_back(press(f1_key));
        script.push_back(press("x"));
    }
    script.push_back(press("I"));
    ScriptedConsole con(script);
    show_screen(main_menu_screen);
    const ScreenGrid before = con.local().grid();
    run_scripted([] { run_main_menu(quiet); });
    EXPECT_TRUE(con.local().grid() == before);
    // Compared apart from the cells, because a text window left at the size of the box would
    // confine later writing to it.
    EXPECT_EQ(con.local().grid().text_window(), whole_screen);
}

namespace {

// Counts the help events the loops report.
struct HelpCount final : ReadingEvents {
    // Counts reports of help, not presses of F1, so a press that opens no box must leave it alone.
    int helps = 0;
    void section(const CatalogueEntry&) override {}
    void article(const Article&) override {}
    void page(int) override {}
    void article_left() override {}
    void ad(char) override {}
    void help() override { ++helps; }
};

}  // namespace

TEST(Help, WithoutALocalDisplayF1TakesNoKeyAndIsNotReported)
{
    struct Case {
        const char* where;
        std::function<void(ReadingEvents&)> run;
        std::string first;    // what comes before F1 is read: the menu
        std::string after_e;  // what E sends at once
    };
    // In that menu E stands for the fifth article, index 4, which the table below reads.
    ASSERT_GE(shareware_section.article_count, 5);
    const Case cases[] = {
        {"page one", [](ReadingEvents& r) { run_main_menu(r); }, "", sent_screen(editors_section.menu)},
        {"section menu", [](ReadingEvents& r) { run_section_menu(shareware_section, r); },
         sent_screen(shareware_section.menu), sent_text(clear_screen) + page_turn(shareware_section.articles[4], 0)},
        {"ad menu", [](ReadingEvents& r) { run_ad_section(ads_section, r); }, sent_screen(ads_section.menu),
         sent_screen(ads_section.ads[4])},
    };
    for (const Case& c : cases) {
        for (bool brief : {false, true}) {
            BriefMode mode(brief);
            // With no local display there is nowhere to draw the box, so F1 must not wait for a
            // closing key. If it did, E would be used up and its screen would not follow.
            ScriptedConsole con({press(f1_key), press("E"), press("I")}, LocalDisplay::none);
            HelpCount events;
            run_scripted([&] { c.run(events); });
            EXPECT_TRUE(con.sent().starts_with(c.first + c.after_e)) << c.where << (brief ? " brief" : "");
            EXPECT_EQ(events.helps, 0) << c.where;
            EXPECT_EQ(con.waits(), 3) << c.where << ": F1, E and I each one wait";
        }
    }
}

TEST(Help, F1InsideTheBoxClosesItAndTheNextKeyActs)
{
    // F1 twice: the second closes the box and its scan code is dropped; E then opens Editors' Corner.
    ScriptedConsole con({press(f1_key), press(f1_key), press("E"), press("I")});
    show_screen(main_menu_screen);
    con.take_new_output();
    HelpCount events;
    run_scripted([&] { run_main_menu(events); });
    // The output of page one was taken before the run, so this is all that the keys caused:
    // neither F1 sent a byte, and E opened its section once.
    EXPECT_EQ(con.take_new_output(), sent_screen(editors_section.menu));
    // The second F1 counts as a closing key and not as a new request for help.
    EXPECT_EQ(events.helps, 1);
}
