#include "console/local_console.h"

#include "console/fd_write.h"

std::string attribute_sequence(Attribute attr, ColourSource colours)
{
    std::string s = "\x1b[0";
    if (attr & 0x08)
        s += ";1";
    if (attr & 0x80)
        s += ";5";
    const int fg = attr & 0x07;
    const int bg = (attr >> 4) & 0x07;
    if (!((colours & default_foreground) && fg == (default_attribute & 0x07)))
        s += ";3" + std::to_string(pc_colour(fg));
    if (!((colours & default_background) && bg == ((default_attribute >> 4) & 0x07)))
        s += ";4" + std::to_string(pc_colour(bg));
    s += 'm';
    return s;
}

void LocalConsole::attach_terminal(int fd, Charset charset)
{
    fd_ = fd;
    charset_ = charset;
}

void LocalConsole::write_string(std::string_view text)
{
    const ScreenGrid before = grid_;
    grid_.write_string(text);
    paint_changes(before);
}

void LocalConsole::restore_rect(const Rect& r, std::span<const unsigned char> buffer)
{
    const ScreenGrid before = grid_;
    grid_.restore_rect(r, buffer);
    paint_changes(before);
}

void LocalConsole::paint_changes(const ScreenGrid& before)
{
    if (fd_ < 0)
        return;
    std::string out;
    std::string pen;
    for (int row = 1; row <= screen_rows; ++row) {
        int next_col = 0;  // where the terminal's cursor is after the last cell drawn on this row
        for (int col = 1; col <= screen_columns; ++col) {
            const Cell& cell = grid_.at(col, row);
            if (cell == before.at(col, row))
                continue;
            if (col != next_col)
                out += "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
            std::string want = attribute_sequence(cell.attr, cell.colours);
            if (want != pen) {
                out += want;
                pen = std::move(want);
            }
            output_encode(std::string_view(reinterpret_cast<const char*>(&cell.ch), 1), charset_, out);
            next_col = col + 1;
        }
    }
    if (out.empty())
        return;
    out += "\x1b[" + std::to_string(display_.row()) + ";" + std::to_string(display_.column()) + "H";
    out += attribute_sequence(display_.attribute(), display_.colours());
    fd_write_all(fd_, out);
}
