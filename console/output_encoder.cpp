#include "console/output_encoder.h"

#include <cctype>
#include <cstdint>
#include <cstring>

#include "console/cp437.h"

namespace {

bool names_utf8(const char* locale)
{
    std::string lower;
    for (const char* p = locale; *p; ++p)
        if (*p != '-' && *p != '_')
            lower += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return lower.find("utf8") != std::string::npos;
}

// The UTF-8 of every byte, made once: up to 3 bytes, padded to 4 so that a
// character is always copied whole and the length says how much of it counts.
struct Utf8Table {
    char bytes[256][4] = {};
    unsigned char length[256] = {};
    Utf8Table()
    {
        for (int b = 0; b < 256; ++b) {
            std::string s;
            const auto byte = static_cast<unsigned char>(b);
            if (byte < 0x80 && !cp437_is_glyph_code(byte))
                s += static_cast<char>(byte);
            else
                utf8_append(s, cp437_glyph(byte));
            std::memcpy(bytes[b], s.data(), s.size());
            length[b] = static_cast<unsigned char>(s.size());
        }
    }
};

// Whether eight bytes are all 0x20-0x7E, which UTF-8 output sends as they are.
// A byte below 0x20 borrows, 0x7F carries into bit 7 and 0x80 and up have it set.
bool all_plain_ascii(std::uint64_t eight)
{
    constexpr std::uint64_t ones = 0x0101010101010101u;
    return (((eight - 0x20 * ones) | eight | (eight + ones)) & (0x80 * ones)) == 0;
}

// The longest UTF-8 a byte becomes (the glyphs of code page 437 are all below U+10000).
constexpr std::size_t utf8_longest = 3;

}  // namespace

bool charset_board_terminal(std::string_view term, bool any_case)
{
    static constexpr std::string_view types[] = {"ansi", "ansi-bbs", "pc3", "cons25", "scoansi", "syncterm", "dumb"};
    for (const std::string_view t : types) {
        if (t.size() != term.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < t.size() && same; ++i)
            same = (any_case ? static_cast<char>(std::tolower(static_cast<unsigned char>(term[i]))) : term[i]) == t[i];
        if (same)
            return true;
    }
    return false;
}

Charset charset_choose(const CharsetEnvironment& env)
{
    if (!env.output_is_terminal)
        return Charset::cp437;
    const char* locale = nullptr;
    for (const char* candidate : {env.lc_all, env.lc_ctype, env.lang})
        if (candidate && *candidate) {
            locale = candidate;
            break;
        }
    if (!locale || !names_utf8(locale))
        return Charset::cp437;
    if (env.term && charset_board_terminal(env.term))
        return Charset::cp437;
    return Charset::utf8;
}

void output_encode(std::string_view cp437, Charset charset, std::string& out)
{
    if (charset == Charset::cp437) {
        out.append(cp437);
        return;
    }
    static const Utf8Table table;
    // Encoded a block at a time on the stack, so that the string is never grown past what it keeps.
    constexpr std::size_t block = 1024;
    char buf[block * utf8_longest + 1];  // the longest form of every byte, and the last one's padding
    while (!cp437.empty()) {
        const std::string_view part = cp437.substr(0, block);
        cp437.remove_prefix(part.size());
        char* at = buf;
        const auto one = [&](char c) {
            const auto b = static_cast<unsigned char>(c);
            std::memcpy(at, table.bytes[b], 4);
            at += table.length[b];
        };
        std::size_t i = 0;
        for (; i + 8 <= part.size(); i += 8) {
            std::uint64_t eight;
            std::memcpy(&eight, part.data() + i, 8);
            if (all_plain_ascii(eight)) {
                std::memcpy(at, &eight, 8);
                at += 8;
            } else {
                for (std::size_t k = i; k < i + 8; ++k)
                    one(part[k]);
            }
        }
        for (; i < part.size(); ++i)
            one(part[i]);
        out.append(buf, static_cast<std::size_t>(at - buf));
    }
}

void output_crlf(std::string_view text, std::string& out)
{
    out.reserve(out.size() + text.size() + text.size() / 16 + 2);
    for (;;) {
        const auto* lf = static_cast<const char*>(std::memchr(text.data(), '\n', text.size()));
        if (!lf) {
            out.append(text);
            return;
        }
        const auto before = static_cast<std::size_t>(lf - text.data());
        out.append(text.data(), before);
        out += "\r\n";
        text.remove_prefix(before + 1);
    }
}

void output_screen(std::string_view screen, std::string& out)
{
    output_crlf(screen, out);
    out += "\r\n";
}
