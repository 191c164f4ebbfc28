// Output bytes: line breaks, the character set, and what show_screen writes.

#include <gtest/gtest.h>

#include <string>

#include "console/cp437.h"
#include "console/output_encoder.h"
#include "tests/scripted_console.h"

TEST(Output, ShowScreenWritesEveryLineBreakAsCrLfAndAddsOne)
{
    std::string screen = "\x1b[2J\x1b[H\x07";
    for (int i = 0; i < 22; ++i)
        screen += "line\n";
    // show_screen and show_text take no console argument, so this object has to exist before
    // either is called for sent() to collect their bytes.
    ScriptedConsole con({});
    show_screen(Screen{screen.c_str(), screen.size()});
    std::string expected = "\x1b[2J\x1b[H\x07";
    for (int i = 0; i < 22; ++i)
        expected += "line\r\n";
    // The screen already ends in a line feed, so this is a 23rd break after the 22 lines.
    expected += "\r\n";
    EXPECT_EQ(con.sent(), expected);
    // show_text turns line feeds into CR LF but adds no break of its own. sent() keeps growing, so
    // the check skips what the screen sent.
    show_text("\nprompt\n");
    EXPECT_EQ(con.sent().substr(expected.size()), "\r\nprompt\r\n");
}

TEST(Output, CharsetChoice)
{
    struct Case {
        CharsetEnvironment env;
        Charset want;
    };
    // The three strings after the flag are tried in order and the first that is neither null nor
    // empty decides. The fifth row passes over "", takes en_GB.UTF-8 and never gets to C.
    const Case cases[] = {
        {{true, nullptr, nullptr, "en_US.UTF-8", "xterm"}, Charset::utf8},
        {{true, nullptr, nullptr, "C.utf8", "xterm-256color"}, Charset::utf8},
        {{false, nullptr, nullptr, "en_US.UTF-8", "xterm"}, Charset::cp437},  // not a terminal
        {{true, "C", nullptr, "en_US.UTF-8", "xterm"}, Charset::cp437},       // LC_ALL wins
        {{true, "", "en_GB.UTF-8", "C", "xterm"}, Charset::utf8},             // empty is skipped
        {{true, nullptr, nullptr, "en_US.UTF-8", "pc3"}, Charset::cp437},     // board terminal
        {{true, nullptr, nullptr, "en_US.UTF-8", "ansi-bbs"}, Charset::cp437},
        {{true, nullptr, nullptr, "en_US.UTF-8", "syncterm"}, Charset::cp437},
        {{true, nullptr, nullptr, "en_US.UTF-8", "dumb"}, Charset::cp437},
        {{true, nullptr, nullptr, nullptr, "xterm"}, Charset::cp437},
        {{true, nullptr, nullptr, "de_DE.ISO-8859-1", "xterm"}, Charset::cp437},
    };
    for (const Case& c : cases)
        EXPECT_EQ(charset_choose(c.env), c.want) << (c.env.lang ? c.env.lang : "-") << " " << c.env.term;
}

TEST(Output, Utf8KeepsControlsAndSequencesAndShowsGlyphs)
{
    std::string out;
    // Codes below 0x80 are of two kinds here: 0x03, 0x18 and 0x7F must become glyphs, while
    // escape, bell, backspace, tab, CR and LF act on the terminal and must pass unchanged.
    output_encode("\x1b[1;31m\xC9\xCD\xBB\x03\x18\x7F\x07\x08\t\r\nA", Charset::utf8, out);
    EXPECT_EQ(out, "\x1b[1;31m╔═╗♥↑⌂\x07\x08\t\r\nA");
    std::string raw;
    output_encode("\xC9\x03", Charset::cp437, raw);
    EXPECT_EQ(raw, "\xC9\x03");
}

TEST(Output, Utf8OfEveryByteAppendsWholeCharacters)
{
    // Every byte, five times over (longer than one block of the encoder), after bytes already
    // queued: each comes out as its own character, nothing more.
    std::string all;
    std::string want = "queued";
    for (int b = 0; b < 5 * 256; ++b) {
        const auto byte = static_cast<unsigned char>(b % 256);
        all += static_cast<char>(byte);
        // The expected text uses the program's own glyph table one byte at a time, so this tests
        // how the encoder splits and joins runs, not the table.
        if (byte < 0x80 && !cp437_is_glyph_code(byte))
            want += static_cast<char>(byte);
        else
            utf8_append(want, cp437_glyph(byte));
    }
    std::string out = "queued";
    output_encode(all, Charset::utf8, out);
    EXPECT_EQ(out, want);
    output_encode("", Charset::utf8, out);
    EXPECT_EQ(out, want);
    // Plain text runs go out in blocks: a byte that needs its glyph is found at any place in one.
    for (const int odd_byte : {0x00, 0x03, 0x1B, 0x1F, 0x7F, 0x80, 0xDB, 0xFF})
        for (std::size_t at = 0; at < 9; ++at) {
            const auto odd = static_cast<unsigned char>(odd_byte);
            // The tilde is 0x7E, right below 0x7F, so a range test that is off by one shows up.
            // With at = 3 the result is three tildes, the odd byte's form and 16 - 3 = 13 tildes.
            std::string text(17, '~');
            text[at] = static_cast<char>(odd);
            std::string expect(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at));
            if (odd < 0x80 && !cp437_is_glyph_code(odd))
                expect += static_cast<char>(odd);
            else
                utf8_append(expect, cp437_glyph(odd));
            expect.append(16 - at, '~');
            std::string got;
            output_encode(text, Charset::utf8, got);
            EXPECT_EQ(got, expect) << odd_byte << " at " << at;
        }
}

TEST(Output, Cp437RoundTrips)
{
    // A full round trip also proves that no two of these 255 codes share a glyph.
    for (int b = 1; b < 256; ++b)
        EXPECT_EQ(cp437_from_unicode(cp437_glyph(static_cast<unsigned char>(b))), b) << b;
    EXPECT_EQ(cp437_from_unicode(U'—'), -1);
    EXPECT_EQ(cp437_from_unicode(U'é'), 0x82);
    EXPECT_EQ(cp437_from_unicode(U'█'), 0xDB);
}

TEST(Utf8, DecodesEveryLengthAndRefusesWhatIsNotStrictUtf8)
{
    // The values sit at the edges where the length changes: 0x7F takes one byte and 0x80 two,
    // 0x7FF two and 0x800 three, 0x10000 four.
    for (const char32_t c : {U'\0', U'A', U'\x7F', U'\x80', U'é', U'\x7FF', U'\x800', U'═', U'\xFFFD', U'\x10000',
                             U'\x10FFFF'}) {
        std::string bytes;
        utf8_append(bytes, c);
        // The tail shows that the length covers one character and not the rest of the input.
        const Utf8Char got = utf8_next(bytes + "tail");
        EXPECT_EQ(got.code, c);
        EXPECT_EQ(got.length, bytes.size());
    }
    struct Bad {
        const char* what;
        std::string_view bytes;
    };
    // Decoded loosely, C1 81 would give 0x41, a second spelling of A, and F4 90 80 80 would give
    // 0x110000. The last literal is split because \xE2A would be read as one hex escape.
    const Bad bad[] = {
        {"empty", ""},
        {"lone continuation", "\x81"},
        {"overlong two bytes", "\xC1\x81"},
        {"overlong three bytes", "\xE0\x80\xAF"},
        {"overlong four bytes", "\xF0\x80\x80\xAF"},
        {"surrogate", "\xED\xA0\x80"},
        {"past U+10FFFF", "\xF4\x90\x80\x80"},
        {"five-byte lead", "\xF8\x88\x80\x80\x80"},
        {"cut short", "\xE2\x94"},
        {"continuation missing", "\xE2" "A" "\x80"},
    };
    // Length 0 can stand for refusal because even the shortest character takes one byte.
    for (const Bad& b : bad)
        EXPECT_EQ(utf8_next(b.bytes).length, 0u) << b.what;

    std::u32string chars;
    EXPECT_TRUE(utf8_decode("a╔b", chars));
    EXPECT_EQ(chars, U"a╔b");
    EXPECT_FALSE(utf8_decode("ok\xC1\x81", chars));
}
