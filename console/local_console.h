#pragma once
// The local display: a grid that mirrors what standard output drew, and the
// text-console operations of the help box, painted on the controlling terminal.
// The grid learns what was drawn only when something asks for it.

#include <span>
#include <string>
#include <string_view>

#include "console/ansi_display.h"
#include "console/output_encoder.h"
#include "console/screen_grid.h"
#include "console/sgr.h"

class LocalConsole {
public:
    LocalConsole() : display_(grid_, WrapMode::deferred) {}
    LocalConsole(const LocalConsole&) = delete;
    LocalConsole& operator=(const LocalConsole&) = delete;

    // There is a local display from now on: paint on this terminal (-1: a display seen only as the grid).
    void attach_terminal(int fd, Charset charset);
    // Whether there is a local display at all: without one the help box is never drawn.
    bool present() const { return present_; }
    // Bytes that standard output sent to the same display, line breaks as CR LF.
    void mirror(std::string_view sent);
    // Keeps the backlog of mirrored bytes small; for when the program has time, before it waits.
    void trim();

    void set_text_colours(int foreground, int background) { grid_.set_text_colours(foreground, background); }
    void set_text_window(const Rect& window) { grid_.set_text_window(window); }
    void write_string(std::string_view text);
    void save_rect(const Rect& r, std::span<unsigned char> buffer);
    void restore_rect(const Rect& r, std::span<const unsigned char> buffer);

    // The grid as the display shows it now.
    const ScreenGrid& grid();

private:
    // Interprets what was sent since the grid was last brought up to date.
    void catch_up();
    // Follows the bytes before the last clear of the whole screen for the state
    // they leave and drops them; false when there is no such clear to go by.
    bool skip_to_last_clear();

    // Draws the cells that differ from before, then puts the display's cursor and colours back.
    void paint_changes(const ScreenGrid& before);

    ScreenGrid grid_;
    AnsiDisplay display_;
    std::string unread_;  // sent, not yet interpreted
    int fd_ = -1;
    bool present_ = false;
    Charset charset_ = Charset::cp437;
};
