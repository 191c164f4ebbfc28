#pragma once
// ANSI art files: a screen's bytes followed by the SAUCE record that art viewers read.

#include <cstdint>
#include <string>
#include <string_view>

// The fields of one record. The font is the IBM VGA one; the flags say 9-pixel
// letters and the legacy (4:3) aspect ratio, as the screens are drawn for.
struct SauceInfo {
    std::string title;   // 35 characters at most
    std::string author;  // 20
    std::string group;   // 20
    std::string date;    // CCYYMMDD
    std::uint16_t columns = 80;
    std::uint16_t rows = 25;
};

// The field widths, for callers that fit their text.
inline constexpr std::size_t sauce_title_width = 35;
inline constexpr std::size_t sauce_author_width = 20;

// The 128-byte SAUCE record of an ANSi screen of data_size bytes.
std::string sauce_record(const SauceInfo& info, std::size_t data_size);

// The whole .ans file: the bytes (line breaks already CR LF), an end-of-file mark, the record.
std::string sauce_ans_file(std::string_view bytes, const SauceInfo& info);
