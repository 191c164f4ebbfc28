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
    std::array<int, max_params> params{};  // -1 for an empty parameter; only the first param_count hold values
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
    // Feeds one byte; returns the event it completes, valid until the next call, or nullptr.
    const AnsiEvent* feed(unsigned char b, std::size_t offset);
    // The same, copying the event into out.
    bool feed(unsigned char b, std::size_t offset, AnsiEvent& out)
    {
        const AnsiEvent* e = feed(b, offset);
        if (e)
            out = *e;
        return e != nullptr;
    }

    // Between events: the next byte starts a new one.
    bool at_ground() const { return state_ == State::ground; }
    // Whether a byte, fed between events, is a printed cell (the common case, handled without an event).
    static constexpr bool prints_alone(unsigned char b)
    {
        return b >= 0x20 || !(b == 0x00 || b == 0x07 || b == 0x08 || b == 0x09 || b == 0x0A || b == 0x0D || b == 0x1B);
    }

private:
    enum class State : std::uint8_t { ground, escape, csi };
    State state_ = State::ground;
    AnsiEvent pending_{};  // the sequence being collected
    AnsiEvent single_{};   // a printed or control byte; it never has parameters
    bool in_param_ = false;
};
