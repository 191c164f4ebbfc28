#pragma once
// ANSI art files: a screen's bytes followed by the SAUCE record that art viewers read.

#include <string>
#include <string_view>

// The 128-byte SAUCE record of an 80 x 25 ANSi screen in the IBM VGA font, issue date 19940401.
std::string sauce_record(std::string_view title, std::size_t data_size);

// The whole .ans file: the screen as sent (CR LF line breaks), an end-of-file mark, the record.
std::string sauce_ans_file(std::string_view screen, std::string_view title);
