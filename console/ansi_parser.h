#pragma once
// Splits a screen's byte stream into printed bytes, controls and CSI sequences.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/cp437.h"
#include "console/csi_params.h"

// An event; a sequence's parameters are -1 where empty.
struct AnsiEvent : CsiParams<16> {
    enum class Kind : std::uint8_t {
        print,     // a character cell's byte
        control,   // BEL, BS, TAB, LF or CR
        sequence,  // a complete ESC [ ... final
        broken,    // an ESC not followed by '[', or a sequence cut by a foreign byte
    };

    Kind kind = Kind::print;
    unsigned char byte = 0;  // the printed or control byte, or the final byte
    bool odd = false;        // private markers, intermediates or too many parameters: outside our set
    std::size_t start = 0;   // offset of the event's first byte in the stream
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

    // Feeds bytes from `at` until an event completes (at is then just past it) or
    // the bytes run out (nullptr); base is the stream offset of bytes[0].
    const AnsiEvent* feed_next(std::string_view bytes, std::size_t& at, std::size_t base);
    // Where a run of bytes that print alone, starting at `from`, ends.
    static std::size_t printed_run_end(std::string_view bytes, std::size_t from);

    // Between events: the next byte starts a new one.
    bool at_ground() const { return state_ == State::ground; }
    // Whether a byte, fed between events, is a printed cell (the common case, handled without an event).
    static constexpr bool prints_alone(unsigned char b)
    {
        return !cp437_is_control(b);
    }

private:
    enum class State : std::uint8_t { ground, escape, csi };
    State state_ = State::ground;
    AnsiEvent pending_{};  // the sequence being collected
    AnsiEvent single_{};   // a printed or control byte; it never has parameters
};
