#pragma once
// What the reader must write for a stored screen, worked out here on its own
// (the C library's IBM437 table, not the program's) so the two can be compared.

#include <string>
#include <string_view>

#include "tests/issue_names.h"

namespace e2e {

// Every LF as CR LF, nothing else changed.
std::string crlf(std::string_view text);
// What show_screen writes: the screen with CR LF line breaks, then CR LF.
std::string screen_out(std::string_view screen);
inline std::string screen_out(const Screen& screen) { return screen_out(screen.view()); }
// What show_text writes.
inline std::string text_out(std::string_view text) { return crlf(text); }
// What the pager writes for one page of an article: the page, then its prompt.
inline std::string page_out(const Article& article, int page)
{
    return screen_out(article.pages[page]) + text_out(pager_prompt);
}

// Code page 437 bytes as a UTF-8 display gets them: controls and escape
// sequences unchanged, the glyph codes and the upper half as their characters.
std::string to_utf8(std::string_view cp437);
// The Unicode character of one code page 437 byte as a PC display shows it.
char32_t unicode_of(unsigned char cp437);

}  // namespace e2e
