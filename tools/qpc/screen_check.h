#pragma once
// Decides whether a stored screen keeps the screen format on both kinds of display.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "tools/qpc/fault.h"

enum class ScreenRole {
    article_page,  // the pager's prompt follows: the cursor must end on row 23 or above
    full_screen,   // menus, art, ads: the cursor must end on row 24 or above
};

// Maps a byte offset of the screen to a source line, for fault messages.
using LineOf = std::function<int(std::size_t)>;

// Checks code page 437 bytes as stored (LF line breaks); appends a fault per rule broken.
void screen_check(std::string_view bytes, ScreenRole role, const std::string& file, const LineOf& line_of,
                  Faults& faults);

// Checks a help text: 15 rows of 49 characters, no control bytes.
void screen_check_help(std::string_view bytes, const std::string& file, Faults& faults);

// The screen as a display shows it after show_screen: LF written as CR LF.
std::string screen_as_sent(std::string_view stored);
