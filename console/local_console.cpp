#include "console/local_console.h"

#include "console/fd_write.h"

namespace {

// Past this many bytes unread (a few screens), trim lets the grid catch up, so the backlog stays small.
constexpr std::size_t unread_limit = 16 * 1024;
// Past this many, mirror catches up at once: output that never waits for a key is bounded too.
constexpr std::size_t unread_hard_limit = 4 * unread_limit;

}  // namespace

void LocalConsole::mirror(std::string_view sent)
{
    unread_.append(sent);
    if (unread_.size() > unread_hard_limit)
        trim();
}

void LocalConsole::trim()
{
    if (unread_.size() > unread_limit && !skip_to_last_clear())
        catch_up();
}

bool LocalConsole::skip_to_last_clear()
{
    // Everything drawn before the last clear of the whole screen is gone from it:
    // those bytes matter only for the cursor and colours they leave.
    const std::size_t clear = std::string_view(unread_).rfind("\x1b[2J");
    if (clear == std::string_view::npos || clear == 0)
        return false;
    const AnsiDisplay before = display_;
    if (!display_.skim(std::string_view(unread_).substr(0, clear))) {
        display_ = before;  // the clear was inside a sequence
        return false;
    }
    unread_.erase(0, clear);
    return true;
}

void LocalConsole::catch_up()
{
    if (unread_.empty())
        return;
    skip_to_last_clear();
    display_.feed(unread_);
    unread_.clear();
}

const ScreenGrid& LocalConsole::grid()
{
    catch_up();
    return grid_;
}

void LocalConsole::save_rect(const Rect& r, std::span<unsigned char> buffer)
{
    catch_up();
    grid_.save_rect(r, buffer);
}

void LocalConsole::attach_terminal(int fd, Charset charset)
{
    fd_ = fd;
    present_ = true;
    charset_ = charset;
}

void LocalConsole::write_string(std::string_view text)
{
    catch_up();
    const ScreenGrid before = grid_;
    grid_.write_string(text);
    paint_changes(before);
}

void LocalConsole::restore_rect(const Rect& r, std::span<const unsigned char> buffer)
{
    catch_up();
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
