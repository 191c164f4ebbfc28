#pragma once
// Interprets a screen's bytes onto a ScreenGrid the way a display does.

#include <string_view>

#include "console/ansi_parser.h"
#include "console/screen_grid.h"

// The two kinds of display that callers have.
enum class WrapMode : unsigned char {
    immediate,  // wraps as soon as column 80 is written; clearing homes the cursor (PC ANSI driver, SyncTERM)
    deferred,   // wraps when the next character comes; clearing leaves the cursor (VT100, xterm, tmux)
};

class AnsiDisplay {
public:
    explicit AnsiDisplay(ScreenGrid& grid, WrapMode mode = WrapMode::immediate) : grid_(&grid), mode_(mode) {}

    // Bytes as they reach the display: line breaks already CR LF.
    void feed(std::string_view bytes);
    void apply(const AnsiEvent& event);
    // Follows bytes for the cursor, colours and counts alone, leaving the grid as
    // it is; for bytes that a later clear of the whole screen makes moot.
    // Returns whether the bytes end between sequences.
    bool skim(std::string_view bytes);

    int column() const { return col_; }
    int row() const { return row_; }
    bool wrap_pending() const { return pending_wrap_; }
    Attribute attribute() const { return attr_; }
    ColourSource colours() const { return colours_; }
    // Times the display scrolled, and whether a move aimed outside the screen.
    int scrolls() const { return scrolls_; }
    bool moved_outside() const { return moved_outside_; }

private:
    void put(unsigned char ch);
    // Moves the cursor as printing that many cells would, drawing nothing.
    void advance(std::size_t count);
    void line_feed();
    void move_to(int column, int row);
    void set_attributes(const AnsiEvent& event);

    ScreenGrid* grid_;
    WrapMode mode_;
    bool draw_ = true;  // false while skimming
    AnsiParser parser_;
    std::size_t offset_ = 0;
    int col_ = 1;
    int row_ = 1;
    int saved_col_ = 1;
    int saved_row_ = 1;
    bool pending_wrap_ = false;
    Attribute attr_ = default_attribute;
    ColourSource colours_ = default_colours;
    int scrolls_ = 0;
    bool moved_outside_ = false;
};

// The PC palette number of an ANSI colour number (and back: the map is its own inverse).
constexpr int pc_colour(int ansi_colour)
{
    constexpr int map[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return map[ansi_colour & 7];
}
