#pragma once
// The console on a POSIX host: the caller's line (a terminal, a pipe or a
// socket) and, when standard output is the controlling terminal, /dev/tty.

#include <memory>
#include <string>

#include "console/console.h"
#include "console/fd_write.h"
#include "console/key_decoder.h"
#include "console/line.h"
#include "console/output_encoder.h"

class TelnetLine;

class PosixConsole final : public ConsoleDevice {
public:
    // Sets up the terminal, the character set, telnet, the mirror and the signals.
    explicit PosixConsole(const LineSetup& setup = {});
    ~PosixConsole() override;  // closes descriptors; the program's end is end_program alone

    void output(std::string_view bytes) override;
    void output_text(std::string_view text, bool line_break) override;
    void discard_keys() override;
    Key next_key() override;
    LocalConsole& local() override { return local_; }
    [[noreturn]] void end_program(EndReason why) override;

    // Who else a wait wakes for (nullptr: nobody).
    void watch(LineWatcher* watcher) { watcher_ = watcher; }
    // The caller's window: NAWS on telnet, the terminal's size otherwise; 0 x 0 if unknown.
    WindowSize window_size() const;
    Charset charset() const { return charset_; }

    // Sends what is queued, watching input while the line is full; write errors drop the bytes.
    void send();

private:
    enum class Read : unsigned char { some, none, ended, hung_up };
    // Waits at most timeout_ms (-1: for ever) for input, a signal or room to
    // write (want_write), and acts on what came. False when the wait timed out.
    bool wait(int timeout_ms, bool want_write);
    // One read of at most limit bytes from the line, fed to the decoder.
    Read read_input(std::size_t limit);
    // Handles the bytes of the wake pipe: window changes and ending signals.
    void take_wakes();
    void input_gone(Read why);
    void end_by_signal(int sig);
    // Tells the watcher, sends what is queued (without waiting) and restores the terminal.
    void finish(EndReason why);
    // Until the nearest deadline: the watcher's, and the decoder's unless key_deadlines is false.
    int timeout_from(Millis now, bool key_deadlines = true) const;
    // Runs the watcher's deadline if it is due; it may end the current wait (timed_out_).
    void run_deadline(Millis now);

    LineSetup setup_;
    WriteEnd out_;
    bool mirror_ = false;       // standard output is the local display
    bool ending_ = false;       // finish has begun: no more waiting
    bool sending_ = false;      // send is under way (a wait inside it may read input)
    bool drained_ = false;      // input was read to its end since output last had to wait
    bool input_ended_ = false;  // end of input or a hung-up line: the caller has gone
    bool timed_out_ = false;    // the watcher ended the current wait: next_key gives 0 and SCAN_TIMEOUT
    EndReason ended_why_ = EndReason::input_end;
    int tty_fd_ = -1;
    int wake_read_ = -1;
    int wake_write_ = -1;
    Charset charset_ = Charset::cp437;
    std::string pending_;  // queued for the line, already encoded
    std::string encoded_;  // scratch for one output call
    std::string lines_;    // scratch for one text with its line breaks made CR LF
    std::string telnet_keys_;  // scratch for the keys of one read
    KeyDecoder decoder_;
    LocalConsole local_;
    LineWatcher* watcher_ = nullptr;
    std::unique_ptr<TelnetLine> telnet_;
};

// Descriptors 0, 1 and 2 that are closed are opened on /dev/null, before
// anything else is opened; returns true if standard input was closed.
bool line_open_standard_descriptors();
