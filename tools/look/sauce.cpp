#include "tools/look/sauce.h"

namespace {

constexpr std::string_view sauce_font = "IBM VGA";
constexpr char end_of_file_mark = '\x1a';
// ANSiFlags: letter spacing 9 pixels (bits 1-2 = 10), legacy aspect ratio (bits 3-4 = 01).
constexpr char sauce_flags = 0x04 | 0x08;

// A fixed-width text field: cut to width, padded with the given byte.
void put_field(std::string& out, std::string_view text, std::size_t width, char pad)
{
    text = text.substr(0, width);
    out.append(text);
    out.append(width - text.size(), pad);
}

void put_u16(std::string& out, std::uint16_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

void put_u32(std::string& out, std::uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>((v >> shift) & 0xFF);
}

}  // namespace

std::string sauce_record(const SauceInfo& info, std::size_t data_size)
{
    std::string out = "SAUCE00";
    put_field(out, info.title, sauce_title_width, ' ');
    put_field(out, info.author, sauce_author_width, ' ');
    put_field(out, info.group, 20, ' ');
    put_field(out, info.date, 8, ' ');
    put_u32(out, static_cast<std::uint32_t>(data_size));
    out += '\x01';  // data type: character
    out += '\x01';  // file type: ANSi
    put_u16(out, info.columns);
    put_u16(out, info.rows);
    put_u16(out, 0);
    put_u16(out, 0);
    out += '\0';  // no comment block
    out += sauce_flags;
    put_field(out, sauce_font, 22, '\0');
    return out;
}

std::string sauce_ans_file(std::string_view bytes, const SauceInfo& info)
{
    std::string out(bytes);
    out += end_of_file_mark;
    out += sauce_record(info, bytes.size());
    return out;
}
