#pragma once
// Chooses the character set of standard output and encodes stored bytes for it.

#include <string>
#include <string_view>

enum class Charset : unsigned char { cp437, utf8 };

struct CharsetEnvironment {
    bool output_is_terminal = false;
    const char* lc_all = nullptr;
    const char* lc_ctype = nullptr;
    const char* lang = nullptr;
    const char* term = nullptr;
};

// UTF-8 only for a terminal whose locale says UTF-8 and whose TERM is no board terminal.
Charset charset_choose(const CharsetEnvironment& env);

// Whether a terminal type is one of bulletin-board callers' (ansi, ansi-bbs, pc3, ...),
// which expect code page 437; any_case for a telnet client's upper-case name.
bool charset_board_terminal(std::string_view term, bool any_case = false);

// Appends bytes as the display must get them: raw, or each character as UTF-8.
void output_encode(std::string_view cp437, Charset charset, std::string& out);

// Appends bytes with every LF turned into CR LF.
void output_crlf(std::string_view text, std::string& out);

// Appends a stored screen as show_screen sends it: CR LF line breaks, then one CR LF.
void output_screen(std::string_view screen, std::string& out);
