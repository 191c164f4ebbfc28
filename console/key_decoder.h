#pragma once
// Turns a terminal's key sequences into PC keys: a byte, or 0 and a scan code.
// Pure: fed bytes and the time they came; it does no I/O.

#include <array>
#include <cstdint>
#include <optional>

using Millis = std::int64_t;

// Keys are bytes compared as signed 8-bit values.
using Key = std::int8_t;
inline constexpr Key KEY_EXTENDED = 0;
inline constexpr Key KEY_ESC = 27;
inline constexpr std::uint8_t SCAN_F1 = 59;
// The scan code given to a sequence that names no PC key.
inline constexpr std::uint8_t SCAN_UNKNOWN = 0xFF;

// How long a lone ESC, or an unfinished sequence, waits for its next byte.
inline constexpr Millis escape_wait_ms = 100;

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

private:
    enum class State : std::uint8_t { ground, after_zero, escape, csi, csi_bracket, ss3 };
    void emit(std::uint8_t b);
    void emit_scan(std::uint8_t scan);
    void finish_csi(std::uint8_t final_byte);
    void reset_sequence();

    State state_ = State::ground;
    Millis started_ = 0;
    bool swallow_ = false;  // the sequence in progress began before a discard
    std::array<int, 4> params_{};
    int param_count_ = 0;
    bool in_param_ = false;
    bool odd_ = false;  // over-long, over-parameterised or with private bytes
    int length_ = 0;

    std::array<std::uint8_t, 64> queue_{};
    int head_ = 0;
    int count_ = 0;
};
