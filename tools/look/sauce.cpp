#include "tools/look/sauce.h"

#include <cstdint>

#include "console/output_encoder.h"

namespace {

constexpr std::string_view sauce_author = "The Quillpost staff";
constexpr std::string_view sauce_group = "Quillpost Magazine";
constexpr std::string_view sauce_date = "19940401";
constexpr std::string_view sauce_font = "IBM VGA";
constexpr char end_of_file_mark = '\x1a';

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

std::string sauce_record(std::string_view title, std::size_t data_size)
{
    std::string out = "SAUCE00";
    put_field(out, title, 35, ' ');
    put_field(out, sauce_author, 20, ' ');
    put_field(out, sauce_group, 20, ' ');
    out.append(sauce_date);
    put_u32(out, static_cast<std::uint32_t>(data_size));
    out += '\x01';  // data type: character
    out += '\x01';  // file type: ANSi
    put_u16(out, 80);
    put_u16(out, 25);
    put_u16(out, 0);
    put_u16(out, 0);
    out += '\0';  // no comment block
    out += '\0';  // flags: blink as blink, no spacing or aspect preference
    put_field(out, sauce_font, 22, '\0');
    return out;
}

std::string sauce_ans_file(std::string_view screen, std::string_view title)
{
    std::string out;
    output_screen(screen, out);
    const std::size_t data_size = out.size();
    out += end_of_file_mark;
    out += sauce_record(title, data_size);
    return out;
}
