#include "tests/e2e/vterm_screen.h"

#include <cstdio>
#include <stdexcept>

namespace e2e {

namespace {

constexpr int rows = 25;
constexpr int cols = 80;

// Default colours are told apart from palette colours: a terminal shows them differently.
bool same_colour(const VTermColor& a, const VTermColor& b)
{
    if (a.type != b.type)
        return false;
    if (VTERM_COLOR_IS_INDEXED(&a))
        return a.indexed.idx == b.indexed.idx;
    return a.rgb.red == b.rgb.red && a.rgb.green == b.rgb.green && a.rgb.blue == b.rgb.blue;
}

std::string describe_colour(const VTermColor& c)
{
    char buf[48];
    if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c))
        return "default";
    if (VTERM_COLOR_IS_INDEXED(&c))
        std::snprintf(buf, sizeof buf, "palette %d", c.indexed.idx);
    else
        std::snprintf(buf, sizeof buf, "rgb %d,%d,%d", c.rgb.red, c.rgb.green, c.rgb.blue);
    return buf;
}

}  // namespace

bool same_cell(const SeenCell& a, const SeenCell& b)
{
    return a.ch == b.ch && same_colour(a.fg, b.fg) && same_colour(a.bg, b.bg) && a.bold == b.bold &&
           a.blink == b.blink && a.reverse == b.reverse && a.underline == b.underline;
}

std::string describe(const SeenCell& cell)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, "U+%04X fg %s bg %s%s%s%s", static_cast<unsigned>(cell.ch),
                  describe_colour(cell.fg).c_str(), describe_colour(cell.bg).c_str(), cell.bold ? " bold" : "",
                  cell.blink ? " blink" : "", cell.reverse ? " reverse" : "");
    return buf;
}

std::string screen_differences(const SeenScreen& want, const SeenScreen& got)
{
    std::string out;
    int shown = 0, total = 0;
    for (int row = 1; row <= rows; ++row)
        for (int col = 1; col <= cols; ++col)
            if (!same_cell(want.at(col, row), got.at(col, row))) {
                ++total;
                if (shown++ < 8)
                    out += "  row " + std::to_string(row) + " col " + std::to_string(col) + ": want " +
                           describe(want.at(col, row)) + ", got " + describe(got.at(col, row)) + "\n";
            }
    if (total > shown)
        out += "  ... " + std::to_string(total) + " cells differ\n";
    if (want.cursor_row != got.cursor_row || want.cursor_col != got.cursor_col)
        out += "  cursor: want " + std::to_string(want.cursor_row) + ";" + std::to_string(want.cursor_col) + ", got " +
               std::to_string(got.cursor_row) + ";" + std::to_string(got.cursor_col) + "\n";
    return out;
}

VtermScreen::VtermScreen() : vt_(vterm_new(rows, cols))
{
    if (!vt_)
        throw std::runtime_error("vterm_new failed");
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
}

VtermScreen::~VtermScreen()
{
    vterm_free(vt_);
}

void VtermScreen::feed(std::string_view bytes)
{
    vterm_input_write(vt_, bytes.data(), bytes.size());
    vterm_screen_flush_damage(screen_);
}

SeenScreen VtermScreen::seen() const
{
    SeenScreen s;
    s.cells.resize(rows * cols);
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < cols; ++col) {
            VTermScreenCell c{};
            vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
            SeenCell& out = s.cells[static_cast<std::size_t>(row * cols + col)];
            out.ch = c.chars[0] ? static_cast<char32_t>(c.chars[0]) : U' ';
            out.fg = c.fg;
            out.bg = c.bg;
            out.bold = c.attrs.bold;
            out.blink = c.attrs.blink;
            out.reverse = c.attrs.reverse;
            out.underline = c.attrs.underline != 0;
        }
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    s.cursor_row = pos.row + 1;
    s.cursor_col = pos.col + 1;
    return s;
}

bool VtermScreen::shows_palette(const VTermColor& colour, int index) const
{
    if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour))
        return false;
    VTermColor want{};
    vterm_state_get_palette_color(vterm_obtain_state(vt_), index, &want);
    VTermColor got = colour;
    vterm_screen_convert_color_to_rgb(screen_, &want);
    vterm_screen_convert_color_to_rgb(screen_, &got);
    return want.rgb.red == got.rgb.red && want.rgb.green == got.rgb.green && want.rgb.blue == got.rgb.blue;
}

SeenScreen rendering_of(std::string_view utf8_bytes)
{
    VtermScreen term;
    term.feed(utf8_bytes);
    return term.seen();
}

}  // namespace e2e
