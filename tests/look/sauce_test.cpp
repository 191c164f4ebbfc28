// The SAUCE record's layout, field by field, as ANSI art viewers read it.

#include <gtest/gtest.h>

#include "tools/look/sauce.h"

namespace {

// Reads an unsigned little-endian number from its last byte back, so the byte at the lowest offset
// ends up least significant: D2 04 00 00 gives 0x04D2, 1234. The cast stops bytes from 0x80 up
// being sign-extended over the bits already shifted in.
std::uint32_t le(std::string_view b)
{
    std::uint32_t v = 0;
    for (std::size_t i = b.size(); i-- > 0;)
        v = v << 8 | static_cast<unsigned char>(b[i]);
    return v;
}

TEST(Sauce, RecordFields)
{
    const std::string r = sauce_record("editors/a/3", 1234);
    ASSERT_EQ(r.size(), 128u);
    EXPECT_EQ(r.substr(0, 7), "SAUCE00");
    EXPECT_EQ(r.substr(7, 35), "editors/a/3" + std::string(24, ' '));
    EXPECT_EQ(r.substr(42, 20), "The Quillpost staff ");
    EXPECT_EQ(r.substr(62, 20), "Quillpost Magazine  ");
    EXPECT_EQ(r.substr(82, 8), "19940401");
    EXPECT_EQ(le(r.substr(90, 4)), 1234u);
    EXPECT_EQ(r[94], 1) << "data type character";
    EXPECT_EQ(r[95], 1) << "file type ANSi";
    EXPECT_EQ(le(r.substr(96, 2)), 80u);
    EXPECT_EQ(le(r.substr(98, 2)), 25u);
    EXPECT_EQ(r.substr(106, 22), std::string("IBM VGA") + std::string(15, '\0'));
}

TEST(Sauce, LongTitleIsCutToItsField)
{
    const std::string r = sauce_record(std::string(50, 'x'), 0);
    ASSERT_EQ(r.size(), 128u);
    EXPECT_EQ(r.substr(7, 35), std::string(35, 'x'));
    // The next field must still start at offset 42; a title written uncut would push it along.
    EXPECT_EQ(r.substr(42, 4), "The ");
}

TEST(Sauce, FileIsScreenAsSentThenMarkThenRecord)
{
    const std::string f = sauce_ans_file("\x1b[2J\x1b[HA\nB", "t");
    const std::string sent = "\x1b[2J\x1b[HA\r\nB\r\n";
    // Here sent is 13 bytes, so the file is 13 + 1 + 128 = 142, and the size field counts the 13
    // without mark or record.
    ASSERT_EQ(f.size(), sent.size() + 1 + 128);
    EXPECT_EQ(f.substr(0, sent.size()), sent);
    EXPECT_EQ(f[sent.size()], '\x1a');
    EXPECT_EQ(le(f.substr(sent.size() + 1 + 90, 4)), sent.size());
}

}  // namespace
