// The content compiler: each kind of bad source is rejected with its own message.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "tools/qpc/article.h"
#include "tools/qpc/issue_source.h"
#include "tools/qpc/manifest.h"
#include "tools/qpc/reader_text_check.h"
#include "tools/qpc/screen_check.h"
#include "tools/qpc/source_text.h"
#include "tools/qpc/unit_writer.h"

namespace {

// Every fault as "file:line: message", one a line.
std::string faults_text(const Faults& faults)
{
    std::string all;
    for (const Fault& f : faults)
        all += f.text() + "\n";
    return all;
}

std::string art_faults(const std::string& utf8, ScreenRole role = ScreenRole::full_screen)
{
    Faults faults;
    const SourceText src = source_decode("bad.ans", utf8, SourceKind::art, faults);
    screen_check(src.bytes, role, "bad.ans", [&](std::size_t at) { return src.line_of(at); }, faults);
    return faults_text(faults);
}

const std::string start = "\x1b[2J\x1b[H";
const std::string reset = "\x1b[0m";
const PageFrame frame{"TEST MAGAZINE", "Issue 1", "A Board", "A Board"};

// A folder of sources that the test writes and removes.
struct TempFolder {
    std::filesystem::path path;
    TempFolder()
    {
        path = std::filesystem::temp_directory_path() /
               ("qpc-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
    void write(const std::string& name, const std::string& text) const
    {
        std::ofstream(path / name, std::ios::binary) << text;
    }
};

// A source and the fault it must give.
struct FaultCase {
    const char* name;
    std::string source;
    const char* message;  // empty: no fault
};

std::string lines(int n, const std::string& text = "A line of text that stands for a sentence.")
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += (i ? "\n\n" : "") + text;
    return s;
}

}  // namespace

TEST(Compiler, AGoodArtScreenHasNoFaults)
{
    EXPECT_EQ(art_faults(start + "\x1b[1;33m╔══╗ café ♥\x1b[0;m\n\x1b[5;80HX\x1b[6;1H" + reset + "\n"), "");
    EXPECT_EQ(art_faults(start + "ab\x1b[s\n\x1b[ucd" + reset), "");
}

TEST(Compiler, EachFaultOfAnArtScreenIsNamedWithItsLine)
{
    const FaultCase cases[] = {
        {"not cp437", start + "an em dash — here" + reset, "bad.ans:1: the character U+2014 '—' does not exist in code page 437"},
        {"not utf-8", start + "\n\xff" + reset, "bad.ans:2: the file is not valid UTF-8"},
        {"overlong A", start + "\n\n\xC1\x81" + reset, "bad.ans:3: the file is not valid UTF-8"},
        {"overlong slash", start + "\xE0\x80\xAF" + reset, "bad.ans:1: the file is not valid UTF-8"},
        {"surrogate", start + "\xED\xA0\x80" + reset, "bad.ans:1: the file is not valid UTF-8"},
        {"cut short", start + reset + "\n\xE2\x94", "bad.ans:2: the file is not valid UTF-8"},
        {"carriage return", start + "x\r\n" + reset, "bad.ans:1: a CR is not allowed"},
        {"nul", start + std::string(1, '\0') + reset, "a NUL byte is not allowed"},
        {"tab", start + "\n\ta" + reset, "bad.ans:2: a tab is not allowed"},
        {"raw control", start + "\x01" + reset, "the control character U+0001 is outside the screen format"},
        {"bullet is bell", start + "\n\n•" + reset, "bad.ans:3: the character U+2022 '•' would be the control byte 7"},
        {"no clear", "\x1b[H" + reset, "bad.ans:1: the screen does not begin with ESC[2J"},
        {"erase line", start + "\x1b[K" + reset, "the escape sequence ending in 'K' is outside the screen format"},
        {"erase below", start + "\x1b[0J" + reset, "only ESC[2J may erase"},
        {"private", start + "\x1b[?25l" + reset, "private or intermediate bytes"},
        {"256 colours", start + "\x1b[38;5;1m" + reset, "the attribute code 38 is outside the screen format"},
        {"cursor down with number", start + "\x1b[3B" + reset, "cursor down is only ESC[B"},
        {"zero position", start + "\x1b[0;5H" + reset, "a cursor position must be"},
        {"save alone", start + "\x1b[s" + reset, "ESC[s may only stand in the unit"},
        {"escape without bracket", start + "\x1b" "c" + reset, "an ESC must begin a sequence"},
        {"ends on row 25", start + "\x1b[25;1Hx" + reset, "it must end on row 24 or above"},
        {"line break on row 25", start + "\x1b[25;1Hx\n" + reset, "this draws outside the 80 x 25 screen"},
        {"moves off the screen", start + "\x1b[30;1H" + reset, "this draws outside the 80 x 25 screen"},
        {"column 80 then line break", start + "\x1b[5;80HX\n" + reset, "disagree on the cursor"},
        {"clear without home", "\x1b[2Jtext" + reset, "disagree on the cursor"},
        {"ends after column 80", start + "\x1b[5;79H" + reset + "XY", "the screen ends just after column 80"},
        {"attributes left set", start + "\x1b[1;31mred", "does not end with its attributes reset"},
    };
    for (const FaultCase& c : cases)
        EXPECT_NE(art_faults(c.source).find(c.message), std::string::npos)
            << c.name << " gave:\n" << art_faults(c.source);
}

TEST(Compiler, AnArtArticlePageMustLeaveRow24ForThePrompt)
{
    const std::string on_24 = start + "\x1b[24;1H" + reset;
    EXPECT_EQ(art_faults(on_24, ScreenRole::full_screen), "");
    EXPECT_NE(art_faults(on_24, ScreenRole::article_page).find("it must end on row 23 or above"), std::string::npos);
}

TEST(Compiler, ArticleSourcesAreLaidOutAndTheirFaultsNamed)
{
    TempFolder dir;
    dir.write("style.txt", "section: Tests\nbar: 1;37;44\n");
    Faults faults;
    const PageStyle style = style_read((dir.path / "style.txt").string(), "", faults);
    ASSERT_TRUE(faults.empty());

    const std::string head = "title: A Title\nbyline: by Someone\n\n";
    const FaultCase cases[] = {
        {"good", head + lines(8) + "\n---\n" + lines(7) + "\n\n| C:\\> DIR /W", ""},
        {"too full", head + lines(10), "a.txt:20: page 1 of 1 has 21 lines; at most 18 fit"},
        {"too empty", head + lines(3) + "\n---\n" + lines(5), "page 1 of 2 has only 7 lines; a page needs at least 14"},
        {"last page too empty", head + lines(8) + "\n---\n" + lines(2), "page 2 of 2 has only 3 lines; a page needs at least 9"},
        {"long verbatim", head + lines(8) + "\n| " + std::string(75, 'x'), "a verbatim line is 75 characters"},
        {"long title", "title: " + std::string(57, 't') + "\nbyline: b\n\n" + lines(8), "the title is 57 characters"},
        {"no header", "Just prose.\n\n" + lines(8), "must begin with 'title:' and 'byline:'"},
        {"escape in prose", head + lines(8) + "\x1b[1m", "an ESC byte is not allowed in an article source"},
        {"card symbol in prose", head + lines(8) + "♥", "for art screens only"},
    };
    for (const FaultCase& c : cases) {
        dir.write("a.txt", c.source);
        Faults f;
        const ArticleSource a = article_read((dir.path / "a.txt").string(), style, frame, f);
        std::string all = faults_text(f);
        if (*c.message == '\0')
            EXPECT_EQ(all, "") << c.name;
        else
            EXPECT_NE(all.find(c.message), std::string::npos) << c.name << " gave:\n" << all;
    }
}

TEST(Compiler, GeneratedPagesKeepTheFormatAndCarryTitleAndPageCount)
{
    TempFolder dir;
    dir.write("style.txt", "section: Tests\n");
    dir.write("a.txt", "title: Wrapping Words\nbyline: by Someone\n\n" + lines(5, std::string(30, 'w') + " " +
                           std::string(30, 'v') + " " + std::string(30, 'u')) +
                           "\n---\n# Heading\n* a bullet that is long enough to wrap onto a second line of the page "
                           "because it goes on\n  and on, with a continuation line\n\n" + lines(6));
    Faults faults;
    const PageStyle style = style_read((dir.path / "style.txt").string(), "", faults);
    const PageFrame two_footers{"TEST MAGAZINE", "Issue 1", "More overleaf", "The end"};
    const ArticleSource a = article_read((dir.path / "a.txt").string(), style, two_footers, faults);
    ASSERT_EQ(a.pages.size(), 2u);
    EXPECT_EQ(a.pages[0].bytes.rfind("\x1b[2J\x1b[H\x1b[0;1;37;44m TEST MAGAZINE \xB3 Tests ", 0), 0u);
    for (const ArticlePage& p : a.pages)
        EXPECT_NE(p.bytes.find(" Issue 1 \x1b[3;3H"), std::string::npos) << "the date ends row 1";
    EXPECT_NE(a.pages[0].bytes.find(" More overleaf "), std::string::npos);
    EXPECT_EQ(a.pages[0].bytes.find(" The end "), std::string::npos);
    EXPECT_NE(a.pages[1].bytes.find(" The end "), std::string::npos);
    for (const ArticlePage& p : a.pages)
        screen_check(p.bytes, ScreenRole::article_page, "a.txt", [](std::size_t) { return 0; }, faults);
    for (const Fault& f : faults)
        ADD_FAILURE() << f.text();
    EXPECT_NE(a.pages[1].bytes.find("Wrapping Words"), std::string::npos);
    EXPECT_NE(a.pages[1].bytes.find("Page 2 of 2"), std::string::npos);
    // Greedy wrap: two 30-letter words fit in 76 columns, three do not.
    EXPECT_NE(a.pages[0].bytes.find(std::string(30, 'w') + " " + std::string(30, 'v') + "\x1b["), std::string::npos);
}

TEST(Compiler, HelpTextsAndAdsHaveTheirOwnRules)
{
    TempFolder dir;
    Faults faults;
    std::string help;
    for (int r = 0; r < 15; ++r)
        help += std::string(r == 3 ? 48 : 49, 'h') + "\n";
    dir.write("welcome-help.txt", help);
    dir.write("reading-help.txt", help);
    front_read(dir.path.string(), faults);
    std::string all = faults_text(faults);
    EXPECT_NE(all.find("welcome-help.txt:4: a help row must be 49 characters, not 48"), std::string::npos) << all;

    TempFolder ads;
    ads.write("i.ans", start + reset);
    Faults ad_faults;
    ads_read(ads.path.string(), ad_faults);
    all = faults_text(ad_faults);
    EXPECT_NE(all.find("there is no advertisement under I"), std::string::npos) << all;
    EXPECT_NE(all.find("j.ans:0: the file cannot be read"), std::string::npos) << all;
}

TEST(Compiler, ASourceThatIsNoRegularFileOrTooLargeIsAFaultNotAWait)
{
    // A source tree can carry a symbolic link to a device or a FIFO; none may hang or fill the build.
    TempFolder dir;
    std::filesystem::create_symlink("/dev/zero", dir.path / "zero.ans");
    ASSERT_EQ(::mkfifo((dir.path / "fifo.ans").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.path / "folder.ans");
    dir.write("large.ans", start + std::string(source_max_bytes, 'x') + reset);
    dir.write("small.ans", start + std::string(16, 'x') + reset);
    const struct {
        const char* name;
        const char* message;
    } cases[] = {
        {"zero.ans", "zero.ans:0: the file is not a regular file"},
        {"fifo.ans", "fifo.ans:0: the file is not a regular file"},
        {"folder.ans", "folder.ans:0: the file is not a regular file"},
        {"large.ans", "large.ans:0: the file is larger than 1 MiB"},
        {"missing.ans", "missing.ans:0: the file cannot be read"},
    };
    for (const auto& c : cases) {
        Faults faults;
        source_read((dir.path / c.name).string(), SourceKind::art, faults);
        const std::string all = faults_text(faults);
        EXPECT_NE(all.find(c.message), std::string::npos) << c.name << ": " << all;
    }
    Faults faults;
    EXPECT_EQ(source_read((dir.path / "small.ans").string(), SourceKind::art, faults).bytes, start + std::string(16, 'x') + reset);
    EXPECT_TRUE(faults.empty()) << faults_text(faults);
}

TEST(Compiler, AUnitThatCannotBeWrittenWholeIsAFailure)
{
    // A small unit fits the stream's buffer: only its close meets the full disk.
    UnitWriter u("content");
    u.line("// a generated unit");
    EXPECT_FALSE(u.save("/dev/full"));
    TempFolder dir;
    EXPECT_TRUE(u.save((dir.path / "unit.cpp").string()));
}

TEST(Compiler, TheManifestNamesExactlyTheFoldersBesideIt)
{
    const std::string frame_lines = "masthead: M\ndate: D\nfooter: F\n";
    const FaultCase cases[] = {
        {"good", frame_lines + "# a comment\nsection: E paged editors Editors' Corner\nsection: N direct news The News\n", ""},
        {"unnamed folder", frame_lines + "section: E paged editors Editors' Corner\n",
         "issue.txt:5: the folder news/ is not named here"},
        {"missing folder", frame_lines + "section: E paged editors E\nsection: N direct news N\nsection: X ads extra X\n",
         "issue.txt:6: the folder extra/ is missing"},
        {"same key twice", frame_lines + "section: E paged editors E\nsection: E direct news N\n",
         "issue.txt:5: the key E already opens another section"},
        {"quit key", frame_lines + "section: Q paged editors E\nsection: N direct news N\n", "page one keeps Q"},
        {"small key", frame_lines + "section: e paged editors E\nsection: N direct news N\n", "one capital letter"},
        {"unknown kind", frame_lines + "section: E boxed editors E\nsection: N direct news N\n", "paged, direct or ads"},
        {"no label", frame_lines + "section: E paged editors\nsection: N direct news N\n", "issue.txt:4: a section line reads"},
        {"no footer", "masthead: M\ndate: D\nsection: E paged editors E\nsection: N direct news N\n",
         "must give the footer"},
        {"unknown line", frame_lines + "colour: red\nsection: E paged editors E\nsection: N direct news N\n",
         "issue.txt:4: the manifest has no line called 'colour'"},
    };
    for (const FaultCase& c : cases) {
        TempFolder dir;
        for (const char* folder : {"front", "closing", "editors", "news"})
            std::filesystem::create_directory(dir.path / folder);
        dir.write("issue.txt", c.source);
        Faults faults;
        const Manifest m = manifest_read((dir.path / "issue.txt").string(), faults);
        std::string all = faults_text(faults);
        if (*c.message == '\0') {
            EXPECT_EQ(all, "") << c.name;
            ASSERT_EQ(m.sections.size(), 2u);
            EXPECT_EQ(m.sections[0].label, "Editors' Corner");
            EXPECT_EQ(m.sections[1].kind, SectionKind::direct);
            EXPECT_EQ(m.frame.footer_continues, "F");
            EXPECT_EQ(m.frame.footer_ends, "F");
        } else {
            EXPECT_NE(all.find(c.message), std::string::npos) << c.name << " gave:\n" << all;
        }
    }
}

TEST(Compiler, EveryFileOfASectionFolderIsUsedAndOneFolderIsCheckedByItsManifestLine)
{
    TempFolder dir;
    for (const char* folder : {"front", "closing", "sec"})
        std::filesystem::create_directory(dir.path / folder);
    dir.write("issue.txt", "masthead: M\ndate: D\nfooter: F\nsection: S paged sec The Section\n");
    const std::string article = "title: A Title\nbyline: by Someone\n\n" + lines(8);
    dir.write("sec/style.txt", "");
    dir.write("sec/menu.ans", start + "<\x1b[1mA\x1b[0m> A Title  art: Halftone" + reset);
    dir.write("sec/a.txt", article);
    dir.write("sec/c.txt", article);
    dir.write("sec/a.2.ans", start + reset);
    dir.write("sec/notes.md", "a writer's notes\n");
    Faults faults;
    content_check((dir.path / "sec").string(), faults);
    std::string all = faults_text(faults);
    EXPECT_NE(all.find("c.txt:0: this article follows a gap"), std::string::npos) << all;
    EXPECT_NE(all.find("a.2.ans:0: this art page stands in for no page"), std::string::npos) << all;
    EXPECT_NE(all.find("notes.md:0: this file is no part of the issue"), std::string::npos) << all;
    EXPECT_EQ(all.find("style.txt"), std::string::npos) << "an empty style names the section by its label";
    EXPECT_EQ(all.find("menu.ans"), std::string::npos) << all;
    EXPECT_EQ(faults.size(), 3u) << all;
}

TEST(Compiler, TheReadersOwnTextsAreCheckedWithTheLineThatDefinesThem)
{
    const std::string header = std::string(QUILLPOST_CONTENT_DIR) + "/reader_constants.h";
    Faults faults;
    const std::vector<ReaderText> texts = reader_texts();
    reader_text_check(texts, header, faults);
    EXPECT_EQ(faults_text(faults), "");

    const std::string bottom(bottom_row_start);
    const FaultCase cases[] = {
        {"a row too wide for the bottom", bottom + std::string(81, 'x'), "does not fit the 80 x 25 screen"},
        {"a line break on the bottom row", bottom + "bye\n", "does not fit"},
        {"a lone ESC", "press \x1b" "c", "an ESC begins no whole sequence at byte 6"},
        {"cut in a sequence", "bye\x1b[0;3", "ends inside a sequence"},
        {"private sequence", "\x1b[?25l", "private or intermediate"},
        {"a tab", "a\tb", "the control byte 9 at byte 1"},
    };
    for (const FaultCase& c : cases) {
        Faults got;
        const ReaderText bad[] = {{"time_up_notice", c.source, 1}};
        reader_text_check(bad, header, got);
        ASSERT_EQ(got.size(), 1u) << c.name << " gave:\n" << faults_text(got);
        EXPECT_NE(got[0].message.find(c.message), std::string::npos) << c.name << " gave:\n" << faults_text(got);
        EXPECT_GT(got[0].line, 0) << c.name;  // the line of time_up_notice in the header
    }
}
