#pragma once
// Turns a terminal's key sequences into PC keys: a byte, or 0 and a scan code.
// Pure: fed bytes and the time they came; it does no I/O.

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "console/csi_params.h"

using Millis = std::int64_t;

// Keys are bytes compared as signed 8-bit values.
using Key = std::int8_t;
inline constexpr Key KEY_EXTENDED = 0;
inline constexpr Key KEY_ESC = 27;
// Scan codes of the PC keyboard.
inline constexpr std::uint8_t SCAN_F1 = 59;
inline constexpr std::uint8_t SCAN_F2 = 60;
inline constexpr std::uint8_t SCAN_F3 = 61;
inline constexpr std::uint8_t SCAN_F4 = 62;
inline constexpr std::uint8_t SCAN_F5 = 63;
inline constexpr std::uint8_t SCAN_F6 = 64;
inline constexpr std::uint8_t SCAN_F7 = 65;
inline constexpr std::uint8_t SCAN_F8 = 66;
inline constexpr std::uint8_t SCAN_F9 = 67;
inline constexpr std::uint8_t SCAN_F10 = 68;
inline constexpr std::uint8_t SCAN_HOME = 71;
inline constexpr std::uint8_t SCAN_UP = 72;
inline constexpr std::uint8_t SCAN_PGUP = 73;
inline constexpr std::uint8_t SCAN_LEFT = 75;
inline constexpr std::uint8_t SCAN_RIGHT = 77;
inline constexpr std::uint8_t SCAN_END = 79;
inline constexpr std::uint8_t SCAN_DOWN = 80;
inline constexpr std::uint8_t SCAN_PGDN = 81;
inline constexpr std::uint8_t SCAN_INS = 82;
inline constexpr std::uint8_t SCAN_DEL = 83;
inline constexpr std::uint8_t SCAN_F11 = 133;
inline constexpr std::uint8_t SCAN_F12 = 134;
// The scan code given to a sequence that names no PC key.
inline constexpr std::uint8_t SCAN_UNKNOWN = 0xFF;
// The scan code of a wait that ended because the caller's window changed size.
inline constexpr std::uint8_t SCAN_RESIZE = 0xFE;
// The scan code of a wait that ended because the line's watcher said its time was up.
inline constexpr std::uint8_t SCAN_TIMEOUT = 0xFD;

// How long a lone ESC waits for the byte that would make it a sequence.
inline constexpr Millis lone_escape_wait_ms = 40;
// How long a sequence begun (ESC [ or ESC O) waits for each further byte; also
// how long after an ESC taken alone a [ or O that follows is taken for the rest
// of its sequence, and dropped with it.
inline constexpr Millis sequence_wait_ms = 1000;

class KeyDecoder {
public:
    // A byte from the terminal at time now.
    void push(std::uint8_t byte, Millis now);
    // Lets time pass: a sequence left unfinished too long ends.
    void tick(Millis now);
    // The next decoded key byte, if one is ready.
    std::optional<std::uint8_t> pop();
    // When tick must next be called, while a sequence is unfinished.
    std::optional<Millis> deadline() const;
    // Forgets the keys that are ready; a sequence in progress is eaten whole when it ends.
    void discard();
    // Drops the scan code of an extended key whose 0 was taken, if it waits; keeps the keys after it.
    void discard_rest_of_key();
    // Queues 0 and a scan code that came from elsewhere than the bytes (a new window size, a timeout).
    void push_scan(std::uint8_t scan);
    // Whether Ctrl-C (0x03) came as a key since the last call.
    bool take_interrupt();
    // A cursor position report (ESC [ row ; column R) is awaited: the next
    // sequence that ends in R is taken as it, never as a key.
    void expect_cursor_report() { cursor_expected_ = true; }
    // While patient, an ESC waits as long for its sequence as a sequence for its
    // next byte: a reply split after its ESC stays whole.
    void set_patient(bool patient) { patient_ = patient; }
    // The report that came since the last call: row and column, 0 and 0 when it could not be read.
    std::optional<std::pair<int, int>> take_cursor_report();

private:
    enum class State : std::uint8_t { ground, after_zero, escape, csi, csi_bracket, ss3 };
    // One function per state, each fed the next byte.
    void on_ground(std::uint8_t b, Millis now);
    void on_after_zero(std::uint8_t b, Millis now);
    void on_escape(std::uint8_t b, Millis now);
    void on_sequence(std::uint8_t b, Millis now);  // csi, csi_bracket and ss3
    // Starts a sequence in state (ESC, or a [ or O after a lone ESC).
    void begin_sequence(State state, Millis now);
    // A key byte into the queue; dropped when the queue is full.
    void emit(std::uint8_t b);
    // 0 and a scan code into the queue: both bytes or neither, so a scan code never stands alone.
    void enqueue_scan(std::uint8_t scan);
    // The scan code a sequence came to, unless the sequence is being eaten whole.
    void emit_scan(std::uint8_t scan);
    // The ESC a sequence began with turned out to be a key of its own.
    void emit_escape();

    State state_ = State::ground;
    Millis started_ = 0;
    bool swallow_ = false;  // the sequence in progress is eaten whole: typed ahead, or the tail of a lone ESC
    bool after_lone_escape_ = false;  // the last thing decoded was an ESC that waited in vain
    Millis lone_escape_at_ = 0;
    bool interrupt_ = false;
    bool cursor_expected_ = false;
    bool patient_ = false;
    std::optional<std::pair<int, int>> cursor_report_;
    CsiParams<4> csi_;
    bool odd_ = false;  // over-long, over-parameterised or with private bytes
    int length_ = 0;

    std::array<std::uint8_t, 64> queue_{};
    int head_ = 0;
    int count_ = 0;
    bool scan_next_ = false;  // the last byte taken was the 0 of an extended key: its scan code is next
};
