#include "tools/qpc/screen_check.h"

#include <array>
#include <vector>

#include "console/ansi_display.h"
#include "console/output_encoder.h"
#include "content/reader_constants.h"
#include "tools/qpc/source_text.h"

std::string screen_as_sent(std::string_view stored)
{
    std::string out;
    out.reserve(stored.size() + stored.size() / 16);
    output_crlf(stored, out);
    return out;
}

namespace {

bool colour_code_allowed(int p)
{
    return p == 0 || p == 1 || p == 5 || (p >= 30 && p <= 37) || (p >= 40 && p <= 47);
}

// Whether a complete sequence belongs to the screen format's set.
std::string sequence_fault(const AnsiEvent& e, std::string_view bytes)
{
    if (e.odd)
        return "an escape sequence with private or intermediate bytes is outside the screen format.";
    const char f = static_cast<char>(e.byte);
    auto all_positive = [&] {
        for (int i = 0; i < e.param_count; ++i)
            if (e.params[static_cast<std::size_t>(i)] < 1)
                return false;
        return true;
    };
    switch (f) {
    case 'J':
        if (e.param_count == 1 && e.params[0] == 2)
            return {};
        return "only ESC[2J may erase; other erase forms are outside the screen format.";
    case 'H':
        if (e.param_count <= 2 && all_positive())
            return {};
        return "a cursor position must be ESC[H, ESC[rowH or ESC[row;columnH with numbers from 1.";
    case 'A':
    case 'C':
    case 'D':
        if (e.param_count <= 1 && all_positive())
            return {};
        return std::string("a cursor move must be ESC[") + f + " or ESC[n" + f + " with one number from 1.";
    case 'B':
        if (e.param_count == 0)
            return {};
        return "cursor down is only ESC[B, without a number.";
    case 'm':
        for (int i = 0; i < e.param_count; ++i) {
            const int p = e.params[static_cast<std::size_t>(i)];
            if (p >= 0 && !colour_code_allowed(p))
                return "the attribute code " + std::to_string(p) +
                       " is outside the screen format (0, 1, 5, 30-37, 40-47).";
        }
        return {};
    case 's': {
        const std::string_view rest = bytes.substr(e.start);
        if (rest.substr(0, 7) == "\x1b[s\n\x1b[u")
            return {};
        return "ESC[s may only stand in the unit ESC[s, line break, ESC[u.";
    }
    case 'u':
        if (e.start >= 4 && bytes.substr(e.start - 4, 7) == "\x1b[s\n\x1b[u")
            return {};
        return "ESC[u may only stand in the unit ESC[s, line break, ESC[u.";
    default:
        return std::string("the escape sequence ending in '") + f + "' is outside the screen format.";
    }
}

}  // namespace

void screen_check(std::string_view bytes, ScreenRole role, const std::string& file, const LineOf& line_of,
                  Faults& faults)
{
    auto fault = [&](std::size_t offset, std::string message) {
        faults.push_back({file, line_of(offset), std::move(message)});
    };

    if (bytes.substr(0, 4) != "\x1b[2J")
        fault(0, "the screen does not begin with ESC[2J.");

    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b == 0)
            fault(i, "a NUL byte ends the screen early.");
        else if (b == '\r')
            fault(i, "a CR is not allowed: line breaks are a single LF.");
        else if ((b < 0x20 || b == 0x7F) && b != '\n' && b != 0x1B && b != 0x07 && !source_allowed_symbol(b))
            fault(i, "the control byte " + std::to_string(b) + " is outside the screen format.");
    }

    // Both kinds of display, fed the bytes as the reader sends them.
    const std::string sent = screen_as_sent(bytes);
    std::vector<std::size_t> stored_at(sent.size() + 1);
    for (std::size_t i = 0, added = 0; i < sent.size(); ++i) {
        stored_at[i] = i - added;
        added += sent[i] == '\r';
    }
    auto stored_offset = [&](std::size_t sent_offset) { return stored_at[sent_offset]; };
    ScreenGrid grid_a, grid_b;
    AnsiDisplay at_once(grid_a, WrapMode::immediate);
    AnsiDisplay deferred(grid_b, WrapMode::deferred);
    // The cursor starts where a previous screen and prompt left it, not at home.
    at_once.feed(bottom_row_start);
    deferred.feed(bottom_row_start);
    AnsiParser parser;
    AnsiEvent e;
    bool reported_outside = false, reported_cursor = false;
    bool diverged = false;  // the two displays' cursors are apart since diverged_at
    std::size_t diverged_at = 0;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        if (!parser.feed(static_cast<unsigned char>(sent[i]), i, e))
            continue;
        const std::size_t at = stored_offset(e.start);
        if (e.kind == AnsiEvent::Kind::broken) {
            fault(at, "an ESC must begin a sequence ESC [ parameters letter.");
            continue;
        }
        if (e.kind == AnsiEvent::Kind::sequence) {
            AnsiEvent stored = e;
            stored.start = at;
            const std::string why = sequence_fault(stored, bytes);
            if (!why.empty())
                fault(at, why);
        }
        const bool apart = !deferred.wrap_pending() &&
                           (at_once.column() != deferred.column() || at_once.row() != deferred.row());
        if (apart && !diverged)
            diverged_at = at;
        diverged = apart;
        if (!reported_cursor && diverged && (e.kind == AnsiEvent::Kind::print || e.kind == AnsiEvent::Kind::control)) {
            reported_cursor = true;
            fault(diverged_at, "displays that wrap at once and displays that wrap late disagree on the cursor here "
                               "(column 80 followed by a line break, or ESC[2J without ESC[H).");
        }
        at_once.apply(e);
        deferred.apply(e);
        if (!reported_outside && (at_once.scrolls() || deferred.scrolls() || at_once.moved_outside() ||
                                  deferred.moved_outside())) {
            reported_outside = true;
            fault(at, "this draws outside the 80 x 25 screen (it scrolls or moves the cursor off it).");
        }
    }
    if (!reported_cursor && !deferred.wrap_pending() &&
        (at_once.column() != deferred.column() || at_once.row() != deferred.row())) {
        reported_cursor = true;
        fault(diverged ? diverged_at : bytes.size(),
              "displays that wrap at once and displays that wrap late disagree on the cursor here "
              "(column 80 followed by a line break, or ESC[2J without ESC[H).");
    }
    if (!reported_cursor && !reported_outside && !(grid_a == grid_b))
        fault(bytes.size(), "the screen looks different on displays that wrap at once and on those that wrap late.");
    if (!reported_cursor && deferred.wrap_pending())
        fault(bytes.size(), "the screen ends just after column 80; move the cursor so that both kinds of display agree.");

    const int last_row = role == ScreenRole::article_page ? 23 : 24;
    if (at_once.row() > last_row)
        fault(bytes.size(), "the screen ends with the cursor on row " + std::to_string(at_once.row()) +
                                "; it must end on row " + std::to_string(last_row) + " or above.");
    if (at_once.attribute() != default_attribute)
        fault(bytes.size(), "the screen does not end with its attributes reset (ESC[0m).");
}

void screen_check_help(std::string_view bytes, const std::string& file, Faults& faults)
{
    if (bytes.size() != help_text_size)
        faults.push_back({file, 1, "a help text must be " + std::to_string(help_text_size) + " characters (" +
                                       std::to_string(help_rows) + " rows of " + std::to_string(help_columns) +
                                       "), not " + std::to_string(bytes.size()) + "."});
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x20 || b == 0x7F) {
            faults.push_back({file, static_cast<int>(i / help_columns) + 1, "a help text holds no control bytes."});
            break;
        }
    }
}
