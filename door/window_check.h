#pragma once
// The window a caller reads in: 80 x 25, or asked to grow, or told so.

#include <string>
#include <string_view>

// Asks a terminal to make its window 25 rows of 80 columns.
inline constexpr std::string_view window_resize_request = "\x1b[8;25;80t";

// Whether a window shows 80 x 25 whole; an unknown size (0 x 0) counts as fitting.
bool window_fits(int columns, int rows);

// The plain notice for a window too small: both sizes, C to read anyway, Q to leave.
// Line breaks are LF, for show_text.
std::string window_notice(int columns, int rows);
