#pragma once
// An 80 x 25 terminal emulator (libvterm, UTF-8) fed with what the reader wrote,
// to look at the screen a person would see.

#include <string>
#include <string_view>
#include <vector>

#include <vterm.h>

namespace e2e {

// One cell as seen: its character, colours and attributes.
struct SeenCell {
    char32_t ch = ' ';
    VTermColor fg{}, bg{};
    bool bold = false, blink = false, reverse = false, underline = false;
};

bool same_cell(const SeenCell& a, const SeenCell& b);

// The whole display at one moment.
struct SeenScreen {
    std::vector<SeenCell> cells;  // row by row
    int cursor_row = 0, cursor_col = 0;  // 1-based
    const SeenCell& at(int col, int row) const { return cells[static_cast<std::size_t>((row - 1) * 80 + (col - 1))]; }
};

// The first differences between two screens, for a failure message; empty if none.
std::string screen_differences(const SeenScreen& want, const SeenScreen& got);
// A cell's character and colours, for messages.
std::string describe(const SeenCell& cell);

class VtermScreen {
public:
    VtermScreen();
    ~VtermScreen();
    VtermScreen(const VtermScreen&) = delete;
    VtermScreen& operator=(const VtermScreen&) = delete;

    void feed(std::string_view bytes);
    SeenScreen seen() const;
    // Whether a colour shows as entry index of the 16-colour palette.
    bool shows_palette(const VTermColor& colour, int index) const;

private:
    VTerm* vt_;
    VTermScreen* screen_;
};

// How a stored screen looks when it is the first thing written to a fresh terminal.
SeenScreen rendering_of(std::string_view utf8_bytes);

}  // namespace e2e
