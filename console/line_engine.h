#pragma once
// The caller's line as a pure engine: events in, what to do out; no I/O, no exit.
//
// A shell (POSIX: poll, read, write; a browser: xterm.js and the page's clock)
// owns the descriptors and the clock and drives the engine with plain calls:
//   output(bytes), output_text(text, line_break)   the loops queue output
//   control(sequence)                              a sequence that draws nothing
//   pending() -> bytes; wrote(n) | drop_pending()  the shell writes what the line can take
//   line_full() -> deadline; send_due(now)         a write must wait: the limits still hold
//   received(bytes, asked, now)                    bytes that arrived (asked: the read's size)
//   input_ended(hung_up)                           end of input or a read error
//   window_changed(size)                           a terminal's new size (SIGWINCH)
// A new size may hold the screen under a notice of the watcher's: keys go to the
// watcher and the loops' output is kept, not sent, until it repaints the screen
// from what the loops drew since their last clear of the whole screen.
//   signalled(signal)                              an ending signal: why the program ends
//   key(now)                                       a key wait: a key, an end, or when to wake
//   discard_begin(what), discard_end()             around a discard's reads
//   start_wait(now) -> deadline | settled          the one wait for the start's answers
// Every call that can end the visit answers with a LineAnswer: a key for the
// loops, or "end the program because ...", or the moment to wake at. The
// shell acts on the end at once (its end_program), writes pending() before it
// waits, and never calls back into itself: a send that must wait is a loop in
// the shell over these answers.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "console/charset_probe.h"
#include "console/key_decoder.h"
#include "console/line.h"
#include "console/output_encoder.h"

class LocalConsole;
class TelnetLine;

// What the shell does next: give the loops a key, end the program, or wait until wake_at (none: for ever).
struct LineAnswer {
    std::optional<Key> key;
    std::optional<EndReason> end;
    std::optional<Millis> wake_at;

    static LineAnswer give(Key k) { return {k, std::nullopt, std::nullopt}; }
    static LineAnswer end_because(std::optional<EndReason> why) { return {std::nullopt, why, std::nullopt}; }
    static LineAnswer wake(std::optional<Millis> at) { return {std::nullopt, std::nullopt, at}; }
};

enum class LineSignal : unsigned char { hang_up, terminate };

// What a discard drops: everything waiting (flush_keys), or the keys typed while
// a screen was being sent (wait_key): when nothing was output since the last key
// was taken, the keys that came with it stay, and only the rest of an extended key goes.
enum class Discard : unsigned char { all, typed_during_output };

struct LineEngineSetup {
    bool telnet = false;
    Charset charset = Charset::cp437;
    LocalConsole* mirror = nullptr;  // the local display that sees what the line is sent, if any
    bool telnet_on_iac = false;      // a line not yet telnet becomes telnet when the caller sends an IAC command
    bool ask_charset = false;        // no rule chose: the caller is asked (the cursor, and telnet's questions)
    CharsetRule chosen_by = CharsetRule::none;  // the rule that chose charset, when none is asked
};

// How long the start waits for a telnet client's first window report.
inline constexpr Millis start_window_wait_ms = 1000;

class LineEngine {
public:
    explicit LineEngine(const LineEngineSetup& setup);
    ~LineEngine();
    LineEngine(const LineEngine&) = delete;
    LineEngine& operator=(const LineEngine&) = delete;

    // Queues stored bytes (line breaks already CR LF), encoded for the caller.
    void output(std::string_view bytes);
    // Queues a text with LF line breaks as CR LF, and one CR LF more if line_break.
    void output_text(std::string_view text, bool line_break);
    // Queues a sequence for the caller's terminal that draws nothing (the cursor's visibility).
    void control(std::string_view sequence) { queue_encoded(sequence); }
    // The bytes the line is to take next; empty when nothing waits.
    std::string_view pending() const { return std::string_view(queue_).substr(written_); }
    void wrote(std::size_t count);
    // The line failed: what is queued is dropped.
    void drop_pending();

    // The line took nothing: input is still read meanwhile; until when the shell may wait.
    std::optional<Millis> line_full();
    // Runs the watcher's deadline if due while the line is full.
    LineAnswer send_due(Millis now);

    LineAnswer received(std::span<const unsigned char> bytes, std::size_t asked, Millis now);
    LineAnswer input_ended(bool hung_up);
    void window_changed(WindowSize size);
    EndReason signalled(LineSignal signal) const;

    // One step of a key wait.
    LineAnswer key(Millis now);

    // Whether the discard is to read what waits on the line now (it was not read to its end already).
    bool discard_begin(Discard what);
    // Whether the last read took less than it asked: the line held no more.
    bool drained() const { return drained_; }
    void discard_end();

    // The start's one wait for its answers (a telnet client's window, the
    // character set's questions), begun at the first call: until when the shell
    // waits, reading input meanwhile; nullopt once they are settled (then for good).
    std::optional<Millis> start_wait(Millis now);

    void watch(LineWatcher* watcher) { watcher_ = watcher; }
    LineWatcher* watcher() const { return watcher_; }
    Charset charset() const { return charset_; }
    // The set the caller is sent and the rule that chose it; while the answers are
    // still awaited, code page 437 as nobody answered.
    CharsetChoice charset_choice() const
    {
        return {charset_, ask_charset_ && !start_settled_ ? CharsetRule::no_answer : chosen_by_};
    }
    bool speaks_telnet() const { return telnet_ != nullptr; }
    // The window the telnet client reported (0 x 0: none yet); nullopt on a line without telnet.
    std::optional<WindowSize> telnet_window() const;

    // Whether a notice holds the screen.
    bool held() const { return held_; }

private:
    // Runs the watcher's deadline if it is due; its words are queued.
    std::optional<EndReason> run_deadline(Millis now);
    void queue_encoded(std::string_view cp437);
    // Queues what the watcher said: sent even while the screen is held, and no part of the screen.
    void say(std::string_view bytes);
    // Keeps what the loops draw, from their last clear of the whole screen on.
    void keep_screen(std::string_view bytes);
    // Acts on what a new window size comes to.
    void resized(WindowSize size);
    // Sends the kept screen again, the hold over.
    void repaint();
    // A key at a held screen; an end if it ends the program.
    std::optional<EndReason> held_key(std::uint8_t key);
    // The far end turned out to speak telnet: from now on the line does too.
    void begin_telnet();
    // Scans bytes of a line not yet telnet: keys go to keys_, an IAC is never
    // one; where the command after an IAC begins, if one does.
    std::optional<std::size_t> scan_for_telnet(std::span<const unsigned char> bytes);
    // Whether the start's answers are awaited: a new window size then is no key.
    bool starting() const { return start_begun_ && !start_settled_; }

    Charset charset_;
    CharsetRule chosen_by_;
    LocalConsole* mirror_;
    bool telnet_on_iac_;
    bool ask_charset_;
    bool iac_held_ = false;       // the last byte read was an IAC on a line not yet telnet
    bool start_begun_ = false;
    bool start_settled_ = false;
    Millis start_at_ = 0;
    CharsetProbe probe_;
    std::unique_ptr<TelnetLine> telnet_;
    LineWatcher* watcher_ = nullptr;
    KeyDecoder decoder_;
    std::string queue_;     // for the line, already encoded; written_ of it are out
    std::size_t written_ = 0;
    std::string encoded_;   // scratch for one output call
    std::string lines_;     // scratch for one text with its line breaks made CR LF
    std::string keys_;      // scratch for the keys of one telnet read
    std::string said_;      // scratch for what a deadline says
    bool drained_ = false;      // input was read to its end since output last had to wait
    bool input_ended_ = false;  // end of input or a hung-up line: the caller has gone
    bool timed_out_ = false;    // the watcher ended the current wait: key gives 0 and SCAN_TIMEOUT
    bool discarding_ = false;   // between discard_begin and discard_end
    bool discard_keeps_ = false;  // this discard keeps the keys waiting: nothing was output since the last key
    bool output_since_key_ = false;  // something was queued for the caller since the loops last took a key
    bool resized_in_discard_ = false;  // a new window size came during the discard: its key is kept
    std::optional<WindowSize> resize_owed_;  // a size that came while the line was full, for when it has room
    bool held_ = false;     // a notice of the watcher's covers the screen
    std::string screen_;    // what the loops drew since their last clear of the whole screen
    std::string again_;     // scratch for a repaint
    EndReason ended_why_ = EndReason::input_end;
};
