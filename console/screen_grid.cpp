#include "console/screen_grid.h"

#include <algorithm>

bool Rect::fits_screen() const
{
    return left >= 1 && top >= 1 && right <= screen_columns && bottom <= screen_rows && left <= right &&
           top <= bottom;
}

void ScreenGrid::clear(Attribute attr, ColourSource colours)
{
    cells_.fill(Cell{' ', attr, colours});
}

void ScreenGrid::scroll_up(const Rect& area, Attribute fill, ColourSource colours)
{
    for (int row = area.top; row < area.bottom; ++row)
        for (int col = area.left; col <= area.right; ++col)
            at(col, row) = at(col, row + 1);
    for (int col = area.left; col <= area.right; ++col)
        at(col, area.bottom) = Cell{' ', fill, colours};
}

std::string_view ScreenGrid::row_text(int row, std::array<char, screen_columns>& scratch) const
{
    for (int col = 1; col <= screen_columns; ++col)
        scratch[static_cast<std::size_t>(col - 1)] = static_cast<char>(at(col, row).ch);
    return {scratch.data(), scratch.size()};
}

void ScreenGrid::set_text_colours(int foreground, int background)
{
    text_attr_ = static_cast<Attribute>((foreground & 0x0F) | ((background & 0x07) << 4));
}

void ScreenGrid::set_text_window(const Rect& window)
{
    if (!window.fits_screen())
        return;
    window_ = window;
    text_col_ = window.left;
    text_row_ = window.top;
}

void ScreenGrid::write_string(std::string_view text)
{
    for (char c : text) {
        Cell& cell = at(text_col_, text_row_);
        cell.ch = static_cast<unsigned char>(c);
        cell.attr = text_attr_;
        if (++text_col_ > window_.right) {
            text_col_ = window_.left;
            if (++text_row_ > window_.bottom) {
                text_row_ = window_.bottom;
                scroll_up(window_, text_attr_);
            }
        }
    }
}

void ScreenGrid::save_rect(const Rect& r, std::span<unsigned char> buffer) const
{
    if (!r.fits_screen() || buffer.size() < save_size(r))
        return;
    std::size_t i = 0;
    for (int row = r.top; row <= r.bottom; ++row)
        for (int col = r.left; col <= r.right; ++col) {
            buffer[i++] = at(col, row).ch;
            buffer[i++] = at(col, row).attr;
        }
}

void ScreenGrid::restore_rect(const Rect& r, std::span<const unsigned char> buffer)
{
    if (!r.fits_screen() || buffer.size() < save_size(r))
        return;
    std::size_t i = 0;
    for (int row = r.top; row <= r.bottom; ++row)
        for (int col = r.left; col <= r.right; ++col) {
            at(col, row).ch = buffer[i++];
            at(col, row).attr = buffer[i++];
        }
}
