#pragma once
// The 80 x 25 text screen as cells, with the text-console operations of the help box.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "content/reader_constants.h"  // screen_columns, screen_rows

// A PC text attribute: foreground in bits 0-3 (bit 3 bright), background in 4-6, blink bit 7.
using Attribute = std::uint8_t;
inline constexpr Attribute default_attribute = 0x07;

// Which of a cell's colours are the display's own defaults (set by a reset, not by a colour code).
using ColourSource = std::uint8_t;
inline constexpr ColourSource default_foreground = 1;
inline constexpr ColourSource default_background = 2;
inline constexpr ColourSource default_colours = default_foreground | default_background;

struct Cell {
    unsigned char ch = ' ';
    Attribute attr = default_attribute;
    ColourSource colours = default_colours;  // kept by the text console, which writes ch and attr only
    friend bool operator==(const Cell&, const Cell&) = default;
};

// An inclusive rectangle in 1-based screen coordinates.
struct Rect {
    int left, top, right, bottom;
    constexpr int width() const { return right - left + 1; }
    constexpr int height() const { return bottom - top + 1; }
    bool fits_screen() const;
    friend bool operator==(const Rect&, const Rect&) = default;
};

inline constexpr Rect whole_screen{1, 1, screen_columns, screen_rows};

class ScreenGrid {
public:
    // Cells are addressed 1-based, as the screen is.
    const Cell& at(int column, int row) const { return cells_[index(column, row)]; }
    Cell& at(int column, int row) { return cells_[index(column, row)]; }

    void clear(Attribute attr, ColourSource colours = default_colours);
    // Moves the rows of a rectangle up by one and blanks its bottom row.
    void scroll_up(const Rect& area, Attribute fill, ColourSource colours = default_colours);
    // The characters of one row, columns first to last, for tests and checks.
    std::string_view row_text(int row, std::array<char, screen_columns>& scratch) const;

    // Text-console operations: they act on the window cursor and colours below,
    // which are separate from the cursor of the ANSI display.
    void set_text_colours(int foreground, int background);
    void set_text_window(const Rect& window);
    void write_string(std::string_view text);
    static constexpr std::size_t save_size(const Rect& r) { return static_cast<std::size_t>(r.width() * r.height() * 2); }
    void save_rect(const Rect& r, std::span<unsigned char> buffer) const;
    void restore_rect(const Rect& r, std::span<const unsigned char> buffer);

    const Rect& text_window() const { return window_; }
    int text_column() const { return text_col_; }
    int text_row() const { return text_row_; }

    friend bool operator==(const ScreenGrid& a, const ScreenGrid& b) { return a.cells_ == b.cells_; }

private:
    static std::size_t index(int column, int row)
    {
        return static_cast<std::size_t>((row - 1) * screen_columns + (column - 1));
    }

    std::array<Cell, screen_columns * screen_rows> cells_{};
    Rect window_ = whole_screen;
    int text_col_ = 1;
    int text_row_ = 1;
    Attribute text_attr_ = default_attribute;
};
