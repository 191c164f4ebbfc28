#include "tests/e2e/expected_output.h"

#include <array>
#include <iconv.h>
#include <stdexcept>

namespace e2e {

namespace {

// The IBM glyphs of the low codes; 0 where the byte stays a control.
constexpr std::array<char32_t, 32> low_glyphs = {
    0,      0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0,       // NUL, BEL passes
    0,      0,      0,      0x2642, 0x2640, 0,      0x266B, 0x263C,  // BS TAB LF ... CR pass
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0,      0x221F, 0x2194, 0x25B2, 0x25BC,  // ESC passes
};

// The upper half, from the C library's converter.
const std::array<char32_t, 128> upper_half = [] {
    std::array<char32_t, 128> table{};
    iconv_t cd = iconv_open("UTF-32LE", "IBM437");
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("no IBM437 converter");
    for (int b = 0x80; b <= 0xFF; ++b) {
        char in = static_cast<char>(b);
        unsigned char out[4] = {};
        char* ip = &in;
        char* op = reinterpret_cast<char*>(out);
        std::size_t il = 1, ol = sizeof out;
        if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1))
            throw std::runtime_error("IBM437 converter refused a byte");
        table[static_cast<std::size_t>(b - 0x80)] =
            static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | static_cast<unsigned>(out[3]) << 24);
    }
    iconv_close(cd);
    return table;
}();

void append_utf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string crlf(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 64);
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

std::string screen_out(std::string_view screen)
{
    return crlf(screen) + "\r\n";
}

char32_t unicode_of(unsigned char b)
{
    if (b >= 0x80)
        return upper_half[b - 0x80u];
    if (b == 0x7F)
        return 0x2302;
    if (b < 0x20 && low_glyphs[b] != 0)
        return low_glyphs[b];
    return b;
}

std::string to_utf8(std::string_view cp437)
{
    std::string out;
    out.reserve(cp437.size() * 2);
    for (char c : cp437)
        append_utf8(out, unicode_of(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace e2e
