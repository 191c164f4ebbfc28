#pragma once
// The reader's own fixed texts and the help box's place: one home for the reader, the compiler and the tests.

#include <cstddef>
#include <string_view>

// The first argument that leaves out the intro, the goodbye art and the help box.
inline constexpr std::string_view brief_switch = "/0";

// Written under every article page.
inline constexpr std::string_view pager_prompt =
    "\n   <D>Pgdown  <U>PgUp  <B>Begin  <L>Last Page   <ESC>Quit this article";

// Written after the closing verse, and once more when page one's Q ends the reader.
inline constexpr std::string_view attribute_reset = "\x1b[0;m";

// Written before a section's article, whose first page clears the screen again.
inline constexpr std::string_view clear_screen = "\x1b[2J";

// The help box: help_rows rows of help_columns characters, black on cyan, its top left
// corner at help_left, help_top (1-based), drawn over whatever the screen shows.
inline constexpr int help_left = 17;
inline constexpr int help_top = 4;
inline constexpr int help_columns = 49;
inline constexpr int help_rows = 15;
inline constexpr std::size_t help_text_size = static_cast<std::size_t>(help_columns) * help_rows;
inline constexpr int help_foreground = 0;  // black
inline constexpr int help_background = 3;  // cyan
