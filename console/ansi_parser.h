#pragma once
// Splits a screen's byte stream into printed bytes, controls and CSI sequences.

#include <array>
#include <cstddef>
#include <cstdint>

struct AnsiEvent {
    enum class Kind : std::uint8_t {
        print,     // a character cell's byte
        control,   // BEL, BS, TAB, LF or CR
        sequence,  // a complete ESC [ ... final
        broken,    // an ESC not followed by '[', or a sequence cut by a foreign byte
    };
    static constexpr int max_params = 16;
    static constexpr int max_value = 9999;

    Kind kind = Kind::print;
    unsigned char byte = 0;                // the printed or control byte, or the final byte
    std::array<int, max_params> params{};  // -1 for an empty parameter
    int param_count = 0;
    bool odd = false;  // private markers, intermediates or too many parameters: outside our set
    std::size_t start = 0;  // offset of the event's first byte in the stream

    // A parameter with its default: missing or empty gives fallback.
    int param(int i, int fallback) const
    {
        return (i < param_count && params[static_cast<std::size_t>(i)] >= 0)
                   ? params[static_cast<std::size_t>(i)] : fallback;
    }
};

class AnsiParser {
public:
    // Feeds one byte; returns true and fills out when an event is complete.
    bool feed(unsigned char b, std::size_t offset, AnsiEvent& out);

private:
    enum class State : std::uint8_t { ground, escape, csi };
    State state_ = State::ground;
    AnsiEvent pending_{};
    bool in_param_ = false;
};
