#pragma once
// Re-encodes a stored screen with the fewest bytes that draw the same cells.

#include <cstddef>
#include <string>
#include <string_view>

// The bytes a stored screen costs on the caller's line: every LF goes out as CR LF.
std::size_t screen_line_bytes(std::string_view stored);

// A stored screen (LF line breaks) drawn afresh: ESC[2J ESC[H, then cursor moves,
// printed runs and colour changes only where the cells need them, ending with the
// cursor and colours where the original leaves them. Displays that wrap at once and
// displays that wrap late show the same cells as they do for the original. A screen
// this cannot redraw exactly, or not in fewer bytes, comes back as it is.
std::string screen_encode(std::string_view stored);
