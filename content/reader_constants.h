#pragma once
// The reader's own fixed texts, the display it draws for and the help box's place: one home for
// the reader, the compiler and the tests.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The display every screen is made for: 80 columns of 25 rows.
inline constexpr int screen_columns = 80;
inline constexpr int screen_rows = 25;
static_assert(screen_columns == 80 && screen_rows == 25, "the sequences and notices below spell the size out");

// Asks a terminal to make its window screen_rows rows of screen_columns columns.
inline constexpr std::string_view window_resize_request = "\x1b[8;25;80t";

// The first column of the bottom row: where every screen starts drawing (the screen before
// it and its prompt leave the cursor there), and where the closing notices are written.
inline constexpr std::string_view bottom_row_start = "\x1b[25;1H";

// Hide the caller's cursor while the issue is on the screen, and show it again on the way out.
inline constexpr std::string_view cursor_hide = "\x1b[?25l";
inline constexpr std::string_view cursor_show = "\x1b[?25h";

// The first argument that leaves out the intro, the goodbye art and the help box.
inline constexpr std::string_view brief_switch = "/0";

// Written under every article page.
inline constexpr std::string_view pager_prompt =
    "\n   <D>Pgdown  <U>PgUp  <B>Begin  <L>Last Page   <ESC>Quit this article";

// Written on the bottom row when the visit's time is up; the reader then ends, with no line
// break after it, so the screen above stays whole.
inline constexpr std::string_view time_up_notice =
    "\x1b[25;1H\x1b[0;1;30;40m>> \x1b[0;1;33;40mYour time is up. \x1b[0;33;40mThank you for reading "
    "Quillpost Magazine! \x1b[0;1;30;40m<<\x1b[K\x1b[0;m";
static_assert(time_up_notice.starts_with(bottom_row_start));

// Written on the bottom row when no key came for the idle limit, given in words ("10 minutes");
// as the time-up notice, the last thing the reader writes.
inline std::string idle_notice(std::string_view how_long)
{
    return std::string(bottom_row_start) + "\x1b[0;1;30;40m>> \x1b[0;1;33;40mNo key for " + std::string(how_long) +
           ": \x1b[0;33;40mthe magazine closes. Call again soon! \x1b[0;1;30;40m<<\x1b[K\x1b[0;m";
}
// The widest words an idle limit is given in: the longest a sysop may set, less a second.
inline constexpr std::string_view idle_limit_widest_words = "31622399 seconds";

// Shown to a caller whose dropfile says the terminal has no ANSI; line breaks are LF, none
// after the last line.
inline constexpr std::string_view ascii_notice =
    "Quillpost Magazine needs an ANSI terminal: 80 x 25, code page 437.\n"
    "Please switch your terminal to ANSI and call again.\n"
    "\n"
    "Press a key to go back.";

// Shown, on a cleared screen, for a window too small: both sizes, C to read anyway, Q to leave.
// Line breaks are LF, none after the last line: it fits a window of seven rows.
inline std::string window_notice(int columns, int rows)
{
    return "\x1b[0m\x1b[2J\x1b[H"
           "Quillpost is laid out for a window of\n"
           "80 x 25; this one is " + std::to_string(columns) + " x " + std::to_string(rows) + ".\n"
           "\n"
           "Make it larger and the magazine\n"
           "starts by itself, or press\n"
           "  C  to read anyway\n"
           "  Q  to leave";
}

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

// A text above that a caller sees, under its name here, with the row it is written from, for qpc's checks.
struct ReaderText {
    std::string_view name;
    std::string text;
    int row;
};

// Every one of them, the notices that vary at their widest.
inline std::vector<ReaderText> reader_texts()
{
    return {
        {"pager_prompt", std::string(pager_prompt), screen_rows - 1},  // the line under a page that ends on row 23
        {"time_up_notice", std::string(time_up_notice), 1},
        {"idle_notice", idle_notice(idle_limit_widest_words), 1},
        {"ascii_notice", std::string(ascii_notice), 1},
        {"window_notice", window_notice(65535, 65535), 1},  // the widest size a window reports
    };
}
