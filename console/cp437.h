#pragma once
// Code page 437: the character set of every stored screen.

#include <cstddef>
#include <string>
#include <string_view>

// The Unicode character a PC display shows for a byte (IBM glyphs for 0x01-0x1F, 0x7F).
char32_t cp437_glyph(unsigned char byte);

// The byte that shows a Unicode character, or -1 when code page 437 has none.
int cp437_from_unicode(char32_t code);

// The bytes that act on a display instead of printing: NUL, BEL, BS, TAB, LF, CR and ESC.
constexpr bool cp437_is_control(unsigned char byte)
{
    switch (byte) {
    case 0x00: case 0x07: case 0x08: case 0x09: case 0x0A: case 0x0D: case 0x1B:
        return true;
    default:
        return false;
    }
}

// True for the low bytes that stand for a symbol rather than a control (0x01-0x06, 0x0B, ...).
constexpr bool cp437_is_glyph_code(unsigned char byte)
{
    return (byte < 0x20 || byte == 0x7F) && !cp437_is_control(byte);
}

void utf8_append(std::string& out, char32_t c);

// The character at the front of `s`, decoded strictly, and its length in bytes; length 0
// where the bytes there are no UTF-8 (malformed, cut short, overlong, a surrogate, past U+10FFFF).
struct Utf8Char {
    char32_t code = 0;
    std::size_t length = 0;
};
Utf8Char utf8_next(std::string_view s);

// A whole string decoded strictly; false, with `out` partly filled, at the first fault.
bool utf8_decode(std::string_view s, std::u32string& out);
