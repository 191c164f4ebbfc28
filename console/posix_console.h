#pragma once
// The console on a POSIX host: a thin shell of poll, read, write, termios and
// signals around the line engine, and /dev/tty when it is the local display.

#include <cstddef>

#include "console/charset_rules.h"
#include "console/console.h"
#include "console/fd_write.h"
#include "console/line.h"
#include "console/line_engine.h"

class PosixConsole final : public ConsoleDevice {
public:
    // Sets up the terminal, the character set, telnet, the mirror and the signals.
    explicit PosixConsole(const LineSetup& setup = {});

    void output(std::string_view bytes) override { engine_.output(bytes); }
    void output_text(std::string_view text, bool line_break) override { engine_.output_text(text, line_break); }
    void discard_keys() override { discard(Discard::all); }
    void discard_typed_ahead() override { discard(Discard::typed_during_output); }
    Key next_key() override;
    LocalConsole& local() override { return local_; }
    [[noreturn]] void end_program(EndReason why) override;
    void watch(LineWatcher* watcher) override { engine_.watch(watcher); }
    // NAWS on telnet, the terminal's size otherwise; 0 x 0 if unknown.
    WindowSize window_size() const override;
    Charset charset() const override { return engine_.charset(); }
    void hide_cursor() override;
    void await_start_answers() override;
    std::string_view charset_chosen_by() const override { return charset_rule_name(engine_.charset_choice().by); }
    bool speaks_telnet() const override { return engine_.speaks_telnet(); }

private:
    enum class Read : unsigned char { some, none, gone };
    // Writes what is queued; while the line is full it waits on input and the limits,
    // unless wait_when_full is false (the program's end).
    void send(bool wait_when_full = true);
    // Waits at most until wake_at (none: for ever) for input, a signal or, with
    // want_write, room to write, and feeds what came to the engine.
    void wait(std::optional<Millis> wake_at, bool want_write);
    // One read of at most limit bytes from the line, fed to the engine.
    Read read_input(std::size_t limit);
    // Sends what is queued, then reads and drops what the engine says.
    void discard(Discard what);
    // Handles the bytes of the wake pipe: window changes and ending signals.
    void take_wakes();
    // Ends the program where the engine says so.
    void act(const LineAnswer& answer);
    // Tells the watcher, sends what is queued (without waiting) and restores the terminal.
    void finish(EndReason why);
    // The wake pipe, the signals, raw mode, the write end and the local display:
    // what the engine is set up from.
    LineEngineSetup prepare();

    LineSetup setup_;
    WriteEnd out_;
    int tty_fd_ = -1;
    bool local_display_ = false;  // tty_fd_ is the local display the grid mirrors
    int wake_read_ = -1;
    int wake_write_ = -1;
    bool cursor_hidden_ = false;
    LocalConsole local_;
    LineEngine engine_;
};

// Descriptors 0, 1 and 2 that are closed are opened on /dev/null, before
// anything else is opened; returns true if standard input was closed.
bool line_open_standard_descriptors();
