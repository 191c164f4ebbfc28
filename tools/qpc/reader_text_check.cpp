/*
 * Checks the reader's own texts in two steps: first their bytes, through an AnsiParser, then their
 * fit, by drawing them on simulated displays. A text whose bytes fail is not drawn, so it gets one
 * fault. Faults point at the line of the given file that defines the text, found by a plain search
 * for its name.
 */
#include "tools/qpc/reader_text_check.h"

#include <fstream>

#include "console/ansi_display.h"
#include "console/ansi_parser.h"
#include "tools/qpc/screen_check.h"

namespace {

// The line of `file` that defines `name` ("name =" or "name("), or 0.
int line_defining(const std::string& file, std::string_view name)
{
    // A file that cannot be opened gives no lines, so the result is 0.
    std::ifstream in(file);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n)
        for (const char* after : {" =", "("})
            if (line.find(std::string(name) + after) != std::string::npos)
                return n;
    return 0;
}

// The first fault of a text's bytes, or "".
std::string bytes_fault(std::string_view text)
{
    AnsiParser parser;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const AnsiEvent* e = parser.feed(static_cast<unsigned char>(text[i]), i);
        if (!e)
            continue;
        if (e->kind == AnsiEvent::Kind::broken)
            return "an ESC begins no whole sequence at byte " + std::to_string(e->start) + ".";
        if (e->kind == AnsiEvent::Kind::sequence && e->odd)
            return "the sequence at byte " + std::to_string(e->start) + " has private or intermediate bytes.";
        if (e->kind == AnsiEvent::Kind::control && e->byte != '\n')
            return "the control byte " + std::to_string(e->byte) + " at byte " + std::to_string(i) +
                   " is no part of a text.";
    }
    // A text cut off inside a sequence, for instance after "ESC[", completes no event in the loop;
    // only the parser's state shows it.
    if (!parser.at_ground())
        return "the text ends inside a sequence.";
    if (text.find('\0') != std::string_view::npos)
        return "a NUL byte is no part of a text.";
    return "";
}

}  // namespace

void reader_text_check(std::span<const ReaderText> texts, const std::string& file, Faults& faults)
{
    for (const ReaderText& t : texts) {
        auto fault = [&](const std::string& message) {
            faults.push_back({file, line_defining(file, t.name), std::string(t.name) + ": " + message});
        };
        if (const std::string why = bytes_fault(t.text); !why.empty()) {
            fault(why);
            continue;
        }
        // Starts at column 1 of the text's own row, as row 25 gives "ESC[25;1H", with line breaks
        // in the form they are sent.
        const std::string sent = "\x1b[" + std::to_string(t.row) + ";1H" + screen_as_sent(t.text);
        for (WrapMode mode : {WrapMode::immediate, WrapMode::deferred}) {
            ScreenGrid grid;
            AnsiDisplay display(grid, mode);
            display.feed(sent);
            if (display.scrolls() > 0) {
                fault("written from row " + std::to_string(t.row) + ", it does not fit the " +
                      std::to_string(screen_columns) + " x " + std::to_string(screen_rows) + " screen.");
                // One fault per text is enough, even if it would scroll in both modes.
                break;
            }
        }
    }
}
