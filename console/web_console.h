#pragma once
// The console in a web page: a thin shell around the line engine, with keys from
// the page's terminal, bytes back to it, the page's clock, and the same terminal
// as the local display.

#include "console/console.h"
#include "console/line.h"
#include "console/line_engine.h"

class WebConsole final : public ConsoleDevice {
public:
    // local_display: a descriptor whose writes reach the page's terminal beside the line (-1: none).
    explicit WebConsole(int local_display);

    void output(std::string_view bytes) override { engine_.output(bytes); }
    void output_text(std::string_view text, bool line_break) override { engine_.output_text(text, line_break); }
    void discard_keys() override { discard(Discard::all); }
    void discard_typed_ahead() override { discard(Discard::typed_during_output); }
    Key next_key() override;
    LocalConsole& local() override { return local_; }
    [[noreturn]] void end_program(EndReason why) override;
    void watch(LineWatcher* watcher) override { engine_.watch(watcher); }
    // The page's terminal is always the 80 x 25.
    WindowSize window_size() const override { return {80, 25}; }
    Charset charset() const override { return engine_.charset(); }
    // Hidden while the issue is on the page's screen; the page shows it again for its own screens.
    void hide_cursor() override;

private:
    // Hands what is queued to the page, which takes it all at once.
    void send();
    // Feeds the engine the bytes the page holds now, or the line's end once the page closed it.
    void take_input();
    // Sends what is queued, then takes and drops what the engine says.
    void discard(Discard what);
    // Ends the program where the engine says so.
    void act(const LineAnswer& answer);

    LocalConsole local_;
    LineEngine engine_;
};
