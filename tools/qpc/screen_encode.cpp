#include "tools/qpc/screen_encode.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <optional>

#include "console/ansi_display.h"
#include "tools/qpc/screen_check.h"

std::size_t screen_line_bytes(std::string_view stored)
{
    return stored.size() + static_cast<std::size_t>(std::count(stored.begin(), stored.end(), '\n'));
}

namespace {

// Fewer bytes on the line first, then fewer stored.
bool shorter(std::string_view a, std::string_view b)
{
    const std::size_t la = screen_line_bytes(a), lb = screen_line_bytes(b);
    return la != lb ? la < lb : a.size() < b.size();
}

// The colours a cell is drawn with, and where each came from.
struct Pen {
    Attribute attr = default_attribute;
    ColourSource colours = default_colours;
    friend bool operator==(const Pen&, const Pen&) = default;
};

Pen pen_of(const Cell& c)
{
    return {c.attr, c.colours};
}

constexpr Attribute bold_bit = 0x08;
constexpr Attribute blink_bit = 0x80;

int foreground(Attribute a) { return a & 0x07; }
int background(Attribute a) { return (a >> 4) & 0x07; }

// The parameters that take `from` to `to` without a reset, or nothing when a reset is needed.
std::optional<std::string> sgr_params(Pen from, Pen to)
{
    const bool to_fg_default = to.colours & default_foreground;
    const bool to_bg_default = to.colours & default_background;
    const bool from_fg_default = from.colours & default_foreground;
    const bool from_bg_default = from.colours & default_background;
    if (((from.attr & bold_bit) && !(to.attr & bold_bit)) || ((from.attr & blink_bit) && !(to.attr & blink_bit)))
        return std::nullopt;
    if ((to_fg_default && !from_fg_default) || (to_bg_default && !from_bg_default))
        return std::nullopt;
    if ((to_fg_default && foreground(to.attr) != foreground(from.attr)) ||
        (to_bg_default && background(to.attr) != background(from.attr)))
        return std::nullopt;  // a default colour that no reset gives: not a display's state
    std::string p;
    auto add = [&](const std::string& code) {
        if (!p.empty())
            p += ';';
        p += code;
    };
    if ((to.attr & bold_bit) && !(from.attr & bold_bit))
        add("1");
    if ((to.attr & blink_bit) && !(from.attr & blink_bit))
        add("5");
    if (!to_fg_default && (from_fg_default || foreground(from.attr) != foreground(to.attr)))
        add(std::string{'3', static_cast<char>('0' + pc_colour(foreground(to.attr)))});
    if (!to_bg_default && (from_bg_default || background(from.attr) != background(to.attr)))
        add(std::string{'4', static_cast<char>('0' + pc_colour(background(to.attr)))});
    return p;
}

// The shortest SGR sequence from one pen to another; empty when they are the same.
std::optional<std::string> sgr(Pen from, Pen to)
{
    if (from == to)
        return std::string();
    std::optional<std::string> best;
    if (auto direct = sgr_params(from, to))
        best = "\x1b[" + *direct + "m";
    // A reset first, written as 0: some displays ignore an empty parameter.
    if (auto after_reset = sgr_params(Pen{}, to)) {
        std::string s = after_reset->empty() ? "\x1b[0m" : "\x1b[0;" + *after_reset + "m";
        if (!best || s.size() < best->size())
            best = std::move(s);
    }
    return best;
}

std::string count_param(int n)
{
    return n == 1 ? std::string() : std::to_string(n);
}

// The display's state while drawing: both kinds of display follow every byte sent.
class Drawing {
public:
    explicit Drawing(const ScreenGrid& target) : target_(target)
    {
        // A screen starts where the last one and its prompt left the cursor.
        send("\x1b[25;1H");
        out_.clear();
    }

    void send(std::string_view stored)
    {
        const std::string sent = screen_as_sent(stored);
        at_once_.feed(sent);
        late_.feed(sent);
        out_.append(stored);
    }

    const std::string& out() const { return out_; }
    const ScreenGrid& drawn() const { return drawn_at_once_; }
    int column() const { return at_once_.column(); }
    int row() const { return at_once_.row(); }
    // Column 80 was just written: the next byte must print, or a move must be absolute.
    bool wrapped() const { return late_.wrap_pending(); }
    Pen pen() const { return {at_once_.attribute(), at_once_.colours()}; }

    // The target's characters for columns [from, to) of a row, when all of them take this pen.
    std::optional<std::string> print_through(int from, int to, int row, Pen pen) const
    {
        std::string s;
        for (int col = from; col < to; ++col) {
            const Cell& c = target_.at(col, row);
            if (!(pen_of(c) == pen))
                return std::nullopt;
            s += static_cast<char>(c.ch);
        }
        return s;
    }

    // The shortest bytes that bring the cursor to (column, row) under a pen, which they may print with.
    std::string move(int column, int row, Pen pen, bool leave_unwrapped = false) const
    {
        std::string best = absolute(column, row);
        auto consider = [&](const std::optional<std::string>& s) {
            if (s && shorter(*s, best))
                best = *s;
        };
        const int c0 = this->column(), r0 = this->row();
        if (wrapped()) {
            if (row == r0 && column >= c0 && !(leave_unwrapped && column == c0))
                consider(print_through(c0, column, row, pen));
            return best;
        }
        if (row == r0) {
            consider(horizontal(c0, column, row, pen));
        } else if (row > r0) {
            const int k = row - r0;
            if (auto h = horizontal(1, column, row, pen))
                consider(std::string(static_cast<std::size_t>(k), '\n') + *h);
            if (auto h = horizontal(c0, column, row, pen)) {
                std::string down;
                for (int i = 0; i < k; ++i)
                    down += "\x1b[B";
                consider(down + *h);
            }
            if (k == 1 && !(leave_unwrapped && column == 1)) {  // printing on past column 80 into the next row
                auto rest = print_through(c0, screen_columns + 1, r0, pen);
                auto next = print_through(1, column, row, pen);
                if (rest && next)
                    consider(*rest + *next);
            }
        } else if (auto h = horizontal(c0, column, row, pen)) {
            consider("\x1b[" + count_param(r0 - row) + "A" + *h);
        }
        return best;
    }

private:
    static std::string absolute(int column, int row)
    {
        if (column == 1)
            return row == 1 ? "\x1b[H" : "\x1b[" + std::to_string(row) + "H";
        return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
    }

    // Along one row, by a relative move or by printing the cells between.
    std::optional<std::string> horizontal(int from, int to, int row, Pen pen) const
    {
        if (from == to)
            return std::string();
        std::string best = "\x1b[" + count_param(std::abs(to - from)) + (to > from ? "C" : "D");
        if (to > from)
            if (auto s = print_through(from, to, row, pen); s && s->size() < best.size())
                best = std::move(*s);
        return best;
    }

    const ScreenGrid& target_;
    ScreenGrid drawn_at_once_, drawn_late_;
    AnsiDisplay at_once_{drawn_at_once_, WrapMode::immediate};
    AnsiDisplay late_{drawn_late_, WrapMode::deferred};
    std::string out_;
};

// How a screen leaves the display.
struct Outcome {
    ScreenGrid at_once, late;
    int column = 0, row = 0;
    Pen pen;
    bool clean = false;  // both displays agree on the cursor, nothing scrolled or moved off the screen
};

Outcome outcome_of(std::string_view stored)
{
    Outcome o;
    AnsiDisplay a(o.at_once, WrapMode::immediate);
    AnsiDisplay b(o.late, WrapMode::deferred);
    const std::string sent = "\x1b[25;1H" + screen_as_sent(stored);
    a.feed(sent);
    b.feed(sent);
    o.column = a.column();
    o.row = a.row();
    o.pen = {a.attribute(), a.colours()};
    o.clean = a.column() == b.column() && a.row() == b.row() && !b.wrap_pending() && a.scrolls() == 0 &&
              b.scrolls() == 0 && !a.moved_outside() && !b.moved_outside() && o.at_once == o.late &&
              a.colours() == b.colours() && a.attribute() == b.attribute();
    return o;
}

// Takes the cheaper of moving then changing the pen, or changing the pen then moving.
std::optional<std::string> reach(const Drawing& d, int column, int row, Pen pen, bool leave_unwrapped)
{
    const auto set_then = sgr(d.pen(), pen);
    if (!set_then)
        return std::nullopt;
    std::string a = d.move(column, row, d.pen(), leave_unwrapped) + *set_then;
    std::string b = *set_then + d.move(column, row, pen, leave_unwrapped);
    return shorter(b, a) ? b : a;
}

// The order in which the cells are drawn.
enum class Order {
    reading,      // row by row, left to right
    pen_by_pen,   // the next cell that needs no change of colours, while one is left; then reading order
};

int index_of(int column, int row)
{
    return (row - 1) * screen_columns + (column - 1);
}

std::optional<std::string> redraw(const Outcome& source, Order order)
{
    const ScreenGrid& target = source.at_once;
    Drawing d(target);
    d.send("\x1b[2J\x1b[H");
    // The cells still to draw, in reading order, all of them and by pen.
    std::set<int> todo;
    std::map<std::pair<Attribute, ColourSource>, std::set<int>> todo_by_pen;
    for (int row = 1; row <= screen_rows; ++row)
        for (int col = 1; col <= screen_columns; ++col)
            if (!(d.drawn().at(col, row) == target.at(col, row))) {
                todo.insert(index_of(col, row));
                todo_by_pen[{target.at(col, row).attr, target.at(col, row).colours}].insert(index_of(col, row));
            }
    auto done = [&](int i) {
        const int col = i % screen_columns + 1, row = i / screen_columns + 1;
        return d.drawn().at(col, row) == target.at(col, row);
    };
    // The first cell still to draw in a set from `from` on, wrapping round; -1 when none is left.
    auto next_in = [&](std::set<int>& cells, int from) {
        for (int pass = 0; pass < 2; ++pass) {
            auto it = cells.lower_bound(pass == 0 ? from : 0);
            while (it != cells.end() && done(*it))
                it = cells.erase(it);
            if (it != cells.end())
                return *it;
        }
        return -1;
    };
    for (;;) {
        const int first = next_in(todo, 0);
        if (first < 0)
            break;
        int cell = first;
        if (order == Order::pen_by_pen) {
            const Pen pen = d.pen();
            const auto same = todo_by_pen.find({pen.attr, pen.colours});
            if (same != todo_by_pen.end()) {
                const int near = next_in(same->second, index_of(d.column(), d.row()));
                if (near >= 0)
                    cell = near;
            }
        }
        const int col = cell % screen_columns + 1, row = cell / screen_columns + 1;
        if (row == screen_rows && col == screen_columns)
            return std::nullopt;  // a display that wraps at once would scroll
        const Cell& want = target.at(col, row);
        const auto step = reach(d, col, row, pen_of(want), false);
        if (!step)
            return std::nullopt;
        d.send(*step + static_cast<char>(want.ch));
    }
    const auto last = reach(d, source.column, source.row, source.pen, true);
    if (!last)
        return std::nullopt;
    d.send(*last);
    return d.out();
}

// Whether a redrawn screen leaves the display exactly as the original does.
bool same_outcome(const Outcome& source, std::string_view redrawn)
{
    const Outcome again = outcome_of(redrawn);
    return again.clean && again.at_once == source.at_once && again.column == source.column &&
           again.row == source.row && again.pen == source.pen;
}

}  // namespace

std::string screen_encode(std::string_view stored)
{
    const std::string original(stored);
    if (stored.substr(0, 4) != "\x1b[2J" || stored.find('\a') != std::string_view::npos)
        return original;  // not a whole screen, or one that sounds the bell
    const Outcome source = outcome_of(stored);
    if (!source.clean)
        return original;
    std::string best = original;
    for (Order order : {Order::reading, Order::pen_by_pen})
        if (const auto redrawn = redraw(source, order); redrawn && shorter(*redrawn, best) && same_outcome(source, *redrawn))
            best = *redrawn;
    return best;
}
