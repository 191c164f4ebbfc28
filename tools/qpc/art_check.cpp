#include "tools/qpc/art_check.h"

#include <array>
#include <cctype>

#include "console/ansi_display.h"

namespace {

// The arms of a box-drawing character: how many lines (0, 1 or 2) leave it upwards, down, left, right.
struct Arms {
    int up = 0, down = 0, left = 0, right = 0;
    int count() const { return (up > 0) + (down > 0) + (left > 0) + (right > 0); }
};

constexpr std::array<Arms, 0xDA - 0xB3 + 1> box_arms = {{
    {1, 1, 0, 0}, {1, 1, 1, 0}, {1, 1, 2, 0}, {2, 2, 1, 0}, {0, 2, 1, 0}, {0, 1, 2, 0},  // │ ┤ ╡ ╢ ╖ ╕
    {2, 2, 2, 0}, {2, 2, 0, 0}, {0, 2, 2, 0}, {2, 0, 2, 0}, {2, 0, 1, 0}, {1, 0, 2, 0},  // ╣ ║ ╗ ╝ ╜ ╛
    {0, 1, 1, 0}, {1, 0, 0, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 0, 1}, {0, 0, 1, 1},  // ┐ └ ┴ ┬ ├ ─
    {1, 1, 1, 1}, {1, 1, 0, 2}, {2, 2, 0, 1}, {2, 0, 0, 2}, {0, 2, 0, 2}, {2, 0, 2, 2},  // ┼ ╞ ╟ ╚ ╔ ╩
    {0, 2, 2, 2}, {2, 2, 0, 2}, {0, 0, 2, 2}, {2, 2, 2, 2}, {1, 0, 2, 2}, {2, 0, 1, 1},  // ╦ ╠ ═ ╬ ╧ ╨
    {0, 1, 2, 2}, {0, 2, 1, 1}, {2, 0, 0, 1}, {1, 0, 0, 2}, {0, 1, 0, 2}, {0, 2, 0, 1},  // ╤ ╥ ╙ ╘ ╒ ╓
    {2, 2, 1, 1}, {1, 1, 2, 2}, {1, 0, 1, 0}, {0, 1, 0, 1},                              // ╫ ╪ ┘ ┌
}};

bool is_box(unsigned char ch) { return ch >= 0xB3 && ch <= 0xDA; }
Arms arms_of(unsigned char ch) { return is_box(ch) ? box_arms[ch - 0xB3] : Arms{}; }

struct Direction {
    const char* name;
    int dc, dr;
    int Arms::*out;   // the arm that leaves a cell this way
    int Arms::*back;  // the arm by which the neighbour answers
};
constexpr std::array<Direction, 4> directions = {{
    {"up", 0, -1, &Arms::up, &Arms::down},
    {"down", 0, 1, &Arms::down, &Arms::up},
    {"left", -1, 0, &Arms::left, &Arms::right},
    {"right", 1, 0, &Arms::right, &Arms::left},
}};

bool on_screen(int column, int row) { return column >= 1 && column <= screen_columns && row >= 1 && row <= screen_rows; }

// Letters and digits, ASCII and code page 437's accented letters.
bool is_word_char(unsigned char ch)
{
    return std::isalnum(ch) || (ch >= 0x80 && ch <= 0x9A) || (ch >= 0xA0 && ch <= 0xA5);
}

// A screen drawn as a display that wraps late shows it, with the stored offset that wrote each cell.
struct Drawn {
    ScreenGrid grid;
    std::array<std::size_t, screen_columns * screen_rows> written_at{};

    std::size_t at(int column, int row) const
    {
        return written_at[static_cast<std::size_t>((row - 1) * screen_columns + (column - 1))];
    }
};

void draw(std::string_view stored, Drawn& d)
{
    const std::string sent = screen_as_sent(stored);
    AnsiDisplay display(d.grid, WrapMode::deferred);
    AnsiParser parser;
    AnsiEvent e;
    std::size_t added = 0;  // CRs put in before the current byte
    for (std::size_t i = 0; i < sent.size(); ++i) {
        if (sent[i] == '\r')
            ++added;
        if (!parser.feed(static_cast<unsigned char>(sent[i]), i, e))
            continue;
        if (e.kind == AnsiEvent::Kind::print) {
            const int row = display.wrap_pending() ? display.row() + 1 : display.row();
            const int column = display.wrap_pending() ? 1 : display.column();
            if (on_screen(column, row))
                d.written_at[static_cast<std::size_t>((row - 1) * screen_columns + (column - 1))] = i - added;
        }
        display.apply(e);
    }
}

std::string word_at(const ScreenGrid& g, int column, int row)
{
    int first = column;
    while (first > 1 && is_word_char(g.at(first - 1, row).ch))
        --first;
    std::string word;
    for (int c = first; c <= screen_columns && is_word_char(g.at(c, row).ch); ++c)
        word += static_cast<char>(g.at(c, row).ch);
    return word;
}

}  // namespace

std::string cell_fault_text(const CellFault& f)
{
    return "row " + std::to_string(f.row) + " column " + std::to_string(f.column) + ": " + f.message;
}

std::vector<CellFault> art_join_faults(const ScreenGrid& g)
{
    std::vector<CellFault> faults;
    auto ch_at = [&](int c, int r) -> unsigned char { return on_screen(c, r) ? g.at(c, r).ch : ' '; };
    for (int r = 1; r <= screen_rows; ++r)
        for (int c = 1; c <= screen_columns; ++c) {
            const unsigned char ch = g.at(c, r).ch;
            if (!is_box(ch))
                continue;
            const Arms a = arms_of(ch);
            const bool straight = (a.count() == 2) && ((a.up && a.down) || (a.left && a.right));
            for (const Direction& d : directions) {
                const int weight = a.*d.out;
                if (weight == 0 || !on_screen(c + d.dc, r + d.dr))
                    continue;
                const unsigned char next = ch_at(c + d.dc, r + d.dr);
                if (is_box(next)) {
                    if (arms_of(next).*d.back != weight)
                        faults.push_back({c, r, std::string("its arm ") + d.name + " meets a line that does not answer it"});
                } else if (!straight) {
                    faults.push_back({c, r, std::string("a corner or tee whose arm ") + d.name + " leads into nothing"});
                }
            }
            // A divider leaving a tee on either side of a frame that stops one cell short of the line
            // across its far end. (Columns are left alone: a letter's stem above a rule looks the same.)
            for (const Direction& d : directions) {
                if (d.dc == 0 || a.*d.out == 0 || a.*d.back != 0 || a.count() < 3)
                    continue;
                int ec = c, er = r;
                for (;;) {
                    const Arms n = arms_of(ch_at(ec + d.dc, er + d.dr));
                    if (!(n.*d.out && n.*d.back) || !on_screen(ec + d.dc, er + d.dr))
                        break;
                    ec += d.dc;
                    er += d.dr;
                }
                const int gc = ec + d.dc, gr = er + d.dr, bc = gc + d.dc, br = gr + d.dr;
                if (!on_screen(bc, br) || ch_at(gc, gr) != ' ')
                    continue;
                const Arms beyond = arms_of(ch_at(bc, br));
                if (beyond.up || beyond.down)
                    faults.push_back({ec, er, std::string("a divider running ") + d.name +
                                                  " stops one cell short of the line it leads to"});
            }
        }
    return faults;
}

std::vector<CellFault> art_word_colour_faults(const ScreenGrid& g, bool drop_capitals)
{
    std::vector<CellFault> faults;
    for (int r = 1; r <= screen_rows; ++r)
        for (int c = 2; c <= screen_columns; ++c) {
            const Cell& left = g.at(c - 1, r);
            const Cell& here = g.at(c, r);
            if (!is_word_char(left.ch) || !is_word_char(here.ch) || left.attr == here.attr)
                continue;
            const bool first_letter = c - 1 == 1 || !is_word_char(g.at(c - 2, r).ch);
            if (drop_capitals && first_letter)
                continue;
            faults.push_back({c, r, "the colour changes inside the word \"" + word_at(g, c, r) + "\""});
        }
    return faults;
}

std::vector<CellFault> art_faint_word_faults(const ScreenGrid& g)
{
    // PC colours: 0 black, 1 dark blue, 4 dark red, 8 dark grey.
    auto faint = [](Attribute a) {
        const int fg = a & 0x0F;
        return (a & 0x70) == 0 && (fg == 0 || fg == 1 || fg == 4 || fg == 8);
    };
    std::vector<CellFault> faults;
    for (int r = 1; r <= screen_rows; ++r)
        for (int c = 1; c <= screen_columns; ++c) {
            const bool letter = is_word_char(g.at(c, r).ch) && faint(g.at(c, r).attr);
            const bool starts = c == 1 || !(is_word_char(g.at(c - 1, r).ch) && faint(g.at(c - 1, r).attr));
            if (letter && starts)
                faults.push_back({c, r, "\"" + word_at(g, c, r) + "\" is too dark to read on black"});
        }
    return faults;
}

bool art_credited(const ScreenGrid& g)
{
    std::array<char, screen_columns> scratch{};
    for (int r = 1; r <= screen_rows; ++r) {
        const std::string_view row = g.row_text(r, scratch);
        const auto at = row.find("art: ");
        if (at != std::string_view::npos && at + 5 < row.size() && std::isalpha(static_cast<unsigned char>(row[at + 5])))
            return true;
    }
    return false;
}

void art_check(std::string_view bytes, ArtKind kind, const std::string& file, const LineOf& line_of, Faults& faults)
{
    Drawn d;
    draw(bytes, d);
    auto report = [&](const std::vector<CellFault>& found) {
        for (const CellFault& f : found)
            faults.push_back({file, line_of(d.at(f.column, f.row)), cell_fault_text(f) + "."});
    };
    report(art_join_faults(d.grid));
    report(art_word_colour_faults(d.grid, kind == ArtKind::page_one));
    if (kind == ArtKind::generated_page)
        return;  // its colours are its section's style, and the content tests read them on the built pages
    report(art_faint_word_faults(d.grid));
    if (!art_credited(d.grid))
        faults.push_back({file, 0, "the screen names no artist: write \"art: handle\" on it (people.md)."});
}

void art_check_menu_titles(std::string_view menu, const std::vector<std::string>& titles, const std::string& file,
                           const LineOf& line_of, Faults& faults)
{
    Drawn d;
    draw(menu, d);
    std::array<char, screen_columns> scratch{};
    for (std::size_t i = 0; i < titles.size(); ++i) {
        const char letter = static_cast<char>('A' + i);
        bool shown = false;
        int key_row = 0, key_column = 0;
        for (int r = 1; r <= screen_rows && !shown; ++r) {
            const std::string row(d.grid.row_text(r, scratch));
            for (int c = 1; c <= screen_columns && !key_row; ++c)
                if (row[static_cast<std::size_t>(c - 1)] == letter && (d.grid.at(c, r).attr & 0x08) && c < screen_columns &&
                    row[static_cast<std::size_t>(c)] == '>') {
                    key_row = r;
                    key_column = c;
                }
            const auto at = row.find(titles[i]);
            if (at == std::string::npos)
                continue;
            for (std::size_t c = 0; c < at && !shown; ++c)
                shown = row[c] == letter && (d.grid.at(static_cast<int>(c) + 1, r).attr & 0x08);
        }
        if (!shown)
            faults.push_back({file, key_row ? line_of(d.at(key_column, key_row)) : 0,
                              std::string("no row shows the key ") + letter + " in a bright colour before the title \"" +
                                  titles[i] + "\", as its article has it."});
    }
}
