#include "console/ansi_display.h"

#include <algorithm>

void AnsiDisplay::feed(std::string_view bytes)
{
    const std::size_t base = offset_;
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (parser_.at_ground()) {
            const std::size_t end = AnsiParser::printed_run_end(bytes, i);
            if (end > i) {
                if (draw_)
                    for (std::size_t k = i; k < end; ++k)
                        put(static_cast<unsigned char>(bytes[k]));
                else
                    advance(end - i);  // skimming: a printed run only moves the cursor
                i = end;
                continue;
            }
        }
        if (const AnsiEvent* event = parser_.feed_next(bytes, i, base))
            apply(*event);
    }
    offset_ = base + bytes.size();
}

void AnsiDisplay::advance(std::size_t count)
{
    while (count > 0) {
        if (pending_wrap_) {
            pending_wrap_ = false;
            col_ = 1;
            line_feed();
        }
        const auto room = static_cast<std::size_t>(screen_columns - col_ + 1);
        if (count < room) {
            col_ += static_cast<int>(count);
            return;
        }
        // The run reaches column 80: the last of these cells wraps as put() does.
        count -= room;
        col_ = screen_columns;
        if (mode_ == WrapMode::immediate) {
            col_ = 1;
            line_feed();
        } else {
            pending_wrap_ = true;
        }
    }
}

bool AnsiDisplay::skim(std::string_view bytes)
{
    draw_ = false;
    feed(bytes);
    draw_ = true;
    return parser_.at_ground();
}

void AnsiDisplay::line_feed()
{
    if (row_ == screen_rows) {
        if (draw_)
            grid_->scroll_up(whole_screen, attr_, colours_);
        ++scrolls_;
    } else {
        ++row_;
    }
}

void AnsiDisplay::put(unsigned char ch)
{
    if (pending_wrap_) {
        pending_wrap_ = false;
        col_ = 1;
        line_feed();
    }
    if (draw_)
        grid_->at(col_, row_) = Cell{ch, attr_, colours_};
    if (col_ < screen_columns) {
        ++col_;
    } else if (mode_ == WrapMode::immediate) {
        col_ = 1;
        line_feed();
    } else {
        pending_wrap_ = true;
    }
}

void AnsiDisplay::move_to(int column, int row)
{
    if (column < 1 || column > screen_columns || row < 1 || row > screen_rows)
        moved_outside_ = true;
    col_ = std::clamp(column, 1, screen_columns);
    row_ = std::clamp(row, 1, screen_rows);
    pending_wrap_ = false;
}

void AnsiDisplay::set_attributes(const AnsiEvent& event)
{
    const int count = std::max(event.param_count, 1);
    for (int i = 0; i < count; ++i) {
        const int p = event.param(i, 0);
        if (p == 0) {
            attr_ = default_attribute;
            colours_ = default_colours;
        }
        else if (p == 1)
            attr_ |= 0x08;
        else if (p == 5)
            attr_ |= 0x80;
        else if (p >= 30 && p <= 37) {
            attr_ = static_cast<Attribute>((attr_ & 0xF8) | pc_colour(p - 30));
            colours_ &= static_cast<ColourSource>(~default_foreground);
        } else if (p >= 40 && p <= 47) {
            attr_ = static_cast<Attribute>((attr_ & 0x8F) | (pc_colour(p - 40) << 4));
            colours_ &= static_cast<ColourSource>(~default_background);
        }
    }
}

void AnsiDisplay::apply(const AnsiEvent& event)
{
    switch (event.kind) {
    case AnsiEvent::Kind::print:
        put(event.byte);
        return;
    case AnsiEvent::Kind::control:
        switch (event.byte) {
        case '\r':
            col_ = 1;
            pending_wrap_ = false;
            return;
        case '\n':
            pending_wrap_ = false;
            line_feed();
            return;
        case '\b':
            pending_wrap_ = false;
            col_ = std::max(1, col_ - 1);
            return;
        case '\t':
            pending_wrap_ = false;
            col_ = std::min(screen_columns, ((col_ - 1) / 8 + 1) * 8 + 1);
            return;
        default:
            return;  // BEL sounds, shows nothing
        }
    case AnsiEvent::Kind::broken:
        return;
    case AnsiEvent::Kind::sequence:
        break;
    }

    const int n = std::max(1, event.param(0, 1));
    switch (event.byte) {
    case 'J':
        if (event.param(0, 0) == 2) {
            if (draw_)
                grid_->clear(attr_, colours_);
            pending_wrap_ = false;
            if (mode_ == WrapMode::immediate)
                col_ = row_ = 1;
        }
        return;
    case 'H':
    case 'f':
        move_to(std::max(1, event.param(1, 1)), std::max(1, event.param(0, 1)));
        return;
    case 'A': move_to(col_, row_ - n); return;
    case 'B': move_to(col_, row_ + n); return;
    case 'C': move_to(col_ + n, row_); return;
    case 'D': move_to(col_ - n, row_); return;
    case 's':
        saved_col_ = col_;
        saved_row_ = row_;
        return;
    case 'u':
        move_to(saved_col_, saved_row_);
        return;
    case 'm':
        set_attributes(event);
        return;
    default:
        return;
    }
}
