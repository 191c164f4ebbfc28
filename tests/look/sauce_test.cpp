// The SAUCE record's layout, field by field, as ANSI art viewers read it, and
// what the issue's screens say in theirs: title, credited author, size, date.

#include <gtest/gtest.h>

#include <map>

#include "tools/look/sauce.h"
#include "tools/look/screen_sauce.h"

namespace {

// Checks a SAUCE record by slicing it at fixed offsets, then the file that carries it, then the
// functions that draw date, title and names from page text, and last the records of the issue's
// own screens. le reads a slice of up to four bytes as a number with the low byte first: D2 04 in
// hex gives 4 * 256 + 210 = 1234. The layout tests share the values of sample, while the last test
// takes its screens from sauce_screens and looks them up by name.
std::uint32_t le(std::string_view b)
{
    std::uint32_t v = 0;
    // Runs from the last byte to the first, testing before it decrements, so index 0 is still
    // read. Without the cast a byte above 127 could be negative and spoil the higher bits.
    for (std::size_t i = b.size(); i-- > 0;)
        v = v << 8 | static_cast<unsigned char>(b[i]);
    return v;
}

SauceInfo sample()
{
    // Title, author and group are all shorter than their fields, so the record has to show
    // padding: 31 letters of title and 4 spaces make 35.
    return {"Letter from the Editors, page 3", "Delia Marsh", "Quillpost Magazine", "19940401", 49, 15};
}

TEST(Sauce, RecordFields)
{
    const std::string r = sauce_record(sample(), 1234);
    // Has to hold first, because the slices below are taken at offsets up to 106.
    ASSERT_EQ(r.size(), 128u);
    EXPECT_EQ(r.substr(0, 7), "SAUCE00");
    EXPECT_EQ(r.substr(7, 35), "Letter from the Editors, page 3    ");
    EXPECT_EQ(r.substr(42, 20), "Delia Marsh         ");
    EXPECT_EQ(r.substr(62, 20), "Quillpost Magazine  ");
    EXPECT_EQ(r.substr(82, 8), "19940401");
    // The four bytes hold the size passed in, not the size of the record.
    EXPECT_EQ(le(r.substr(90, 4)), 1234u);
    EXPECT_EQ(r[94], 1) << "data type character";
    EXPECT_EQ(r[95], 1) << "file type ANSi";
    EXPECT_EQ(le(r.substr(96, 2)), 49u);
    EXPECT_EQ(le(r.substr(98, 2)), 15u);
    EXPECT_EQ(r[104], 0) << "no comment block";
    EXPECT_EQ(r[105], 0x0c) << "9-pixel letters (bits 1-2 = 10), legacy aspect ratio (bits 3-4 = 01)";
    // This field is filled with zero bytes, unlike the text fields with their spaces: 7 letters
    // and 15 zeros make 22 and end the record at 128.
    EXPECT_EQ(r.substr(106, 22), std::string("IBM VGA") + std::string(15, '\0'));
}

TEST(Sauce, LongFieldsAreCutToTheirWidth)
{
    SauceInfo info = sample();
    info.title = std::string(50, 'x');
    info.author = std::string(30, 'y');
    const std::string r = sauce_record(info, 0);
    ASSERT_EQ(r.size(), 128u);
    EXPECT_EQ(r.substr(7, 35), std::string(35, 'x'));
    EXPECT_EQ(r.substr(42, 20), std::string(20, 'y'));
    // The group still starts at 62, so the ten letters cut from the author did not run into it.
    EXPECT_EQ(r.substr(62, 4), "Quil");
}

TEST(Sauce, FileIsBytesThenMarkThenRecord)
{
    const std::string sent = "\x1b[2J\x1b[HA\r\nB\r\n";
    const std::string f = sauce_ans_file(sent, sample());
    ASSERT_EQ(f.size(), sent.size() + 1 + 128);
    EXPECT_EQ(f.substr(0, sent.size()), sent);
    EXPECT_EQ(f[sent.size()], '\x1a');
    // The size counts the screen's 13 bytes only, not the mark or the record, though the whole
    // file has 142.
    EXPECT_EQ(le(f.substr(sent.size() + 1 + 90, 4)), sent.size());
}

TEST(Sauce, FieldsFromTheText)
{
    // A month's name and a four-digit year give the first day of that month; if either is lacking
    // the result is empty.
    EXPECT_EQ("19940401", sauce_date_of("Volume 3, Number 4 \xC2\xB7 April 1994"));
    EXPECT_EQ("19951201", sauce_date_of("December 1995"));
    EXPECT_EQ("", sauce_date_of("Volume 3, Number 4"));
    EXPECT_EQ("", sauce_date_of("April 94"));

    // A title too long for 35 letters is cut at its colon or comma, so the page suffix stays
    // whole: 23 + 8 = 31. With no such place it is cut at the 35th letter.
    const struct { const char* title; const char* suffix; const char* want; } titles[] = {
        {"Letter from the Editors: Spring Cleaning the Wires", ", page 1", "Letter from the Editors, page 1"},
        {"Editors' Corner", "", "Editors' Corner"},
        {"Notes From a New Caller, at Sixty-Eight and Counting", ", page 3", "Notes From a New Caller, page 3"},
        {"Supercalifragilisticexpialidociousness", "", "Supercalifragilisticexpialidociousn"},
    };
    for (const auto& t : titles)
        EXPECT_EQ(t.want, sauce_title(t.title, t.suffix)) << t.title;

    // The first "by" with a name after it counts, and the name stops before a bracket or "and". In
    // the last case "by two" names nobody and "nobody" only contains the word.
    const struct { std::vector<std::string> rows; const char* want; } bylines[] = {
        {{"  QUILLPOST MAGAZINE", "", "   by Delia Marsh (Inkblot), Editor, with a word from"}, "Delia Marsh"},
        {{"compiled by Rosa Tamm (Scissors), Fillers Editor"}, "Rosa Tamm"},
        {{"sorted by Rosa Tamm (Scissors); replies from the staff"}, "Rosa Tamm"},
        {{"by Nadia Kowal and Paul Ostrow; introduced by Delia Marsh"}, "Nadia Kowal"},
        {{"The mail goes out by two.", "nobody here"}, ""},
    };
    for (const auto& b : bylines)
        EXPECT_EQ(b.want, sauce_byline_author(b.rows)) << b.rows.back();

    EXPECT_EQ("Sawtooth", sauce_artist({"", "   press any key to return to the list of ads    art: Sawtooth"}));
    EXPECT_EQ("Halftone", sauce_artist({"Letters: leave mail for Inkblot. art: Halftone  "}));
    // Both rows contain "art: " at the end of a longer word, which must not count as a credit.
    EXPECT_EQ("", sauce_artist({"the start: nothing", "counterpart: none"}));
}

TEST(Sauce, TheIssuesScreensSayWhatTheyAreAndWhoMadeThem)
{
    std::map<std::string, SauceScreen> by_name;
    // The key is copied before the screen is moved from, because a pair builds its first member
    // first. If a name came twice, the first screen would stay.
    for (SauceScreen& s : sauce_screens())
        by_name.emplace(s.name, std::move(s));
    const struct { const char* name; const char* title; const char* author; int columns, rows; } want[] = {
        {"editors/menu", "Editors' Corner", "Halftone", 80, 25},
        {"editors/a/1", "Letter from the Editors, page 1", "Delia Marsh", 80, 25},
        {"editors/a/2", "Letter from the Editors, page 2", "Delia Marsh", 80, 25},
        {"ads/a", "The Lighthouse BBS", "Sawtooth", 80, 25},
        {"page-one", "Page One", "Halftone", 80, 25},
        {"welcome-help", "Help box, page one", "The Quillpost staff", 49, 15},
        {"reading-help", "Help box, reading", "The Quillpost staff", 49, 15},
    };
    for (const auto& w : want) {
        SCOPED_TRACE(w.name);
        // Stops here if the screen is absent, since at() would throw on the next line.
        ASSERT_EQ(1u, by_name.count(w.name));
        const SauceScreen& s = by_name.at(w.name);
        EXPECT_EQ(w.title, s.info.title);
        EXPECT_EQ(w.author, s.info.author);
        EXPECT_EQ(w.columns, s.info.columns);
        EXPECT_EQ(w.rows, s.info.rows);
        EXPECT_EQ("19940401", s.info.date);
    }
    // Goes over all screens, also those not listed above, so a new one needs a title that fits and
    // an author.
    for (const auto& [name, s] : by_name) {
        EXPECT_FALSE(s.info.title.empty()) << name;
        EXPECT_LE(s.info.title.size(), sauce_title_width) << name;
        EXPECT_FALSE(s.info.author.empty()) << name;
    }
    // The help text as 15 rows of 49 placed by the cursor: no line break, no row longer than the box.
    const std::string& help = by_name.at("welcome-help").bytes;
    EXPECT_EQ(std::string::npos, help.find('\n'));
    // The cursor is placed by row and column, so row 15 must be addressed and row 16 must not.
    EXPECT_NE(std::string::npos, help.find("\x1b[15;1H"));
    EXPECT_EQ(std::string::npos, help.find("\x1b[16;1H"));
}

}  // namespace
