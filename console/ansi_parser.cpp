#include "console/ansi_parser.h"

namespace {

// How a byte acts in each state.
enum class ByteClass : std::uint8_t { printable, control, escape, digit, separator, marker, intermediate, final_byte, other };

constexpr ByteClass classify(unsigned char b)
{
    if (b == 0x1B) return ByteClass::escape;
    if (b == 0x07 || b == 0x08 || b == 0x09 || b == 0x0A || b == 0x0D) return ByteClass::control;
    if (b >= '0' && b <= '9') return ByteClass::digit;
    if (b == ';') return ByteClass::separator;
    if (b == ':' || (b >= 0x3C && b <= 0x3F)) return ByteClass::marker;
    if (b >= 0x20 && b <= 0x2F) return ByteClass::intermediate;
    if (b >= 0x40 && b <= 0x7E) return ByteClass::final_byte;
    return ByteClass::other;
}

}  // namespace

const AnsiEvent* AnsiParser::feed(unsigned char b, std::size_t offset)
{
    const ByteClass cls = classify(b);
    switch (state_) {
    case State::ground:
        if (cls == ByteClass::escape) {
            pending_.reset();
            pending_.odd = false;
            pending_.start = offset;
            state_ = State::escape;
            return nullptr;
        }
        if (b == 0x00)
            return nullptr;
        single_.kind = cls == ByteClass::control ? AnsiEvent::Kind::control : AnsiEvent::Kind::print;
        single_.byte = b;
        single_.start = offset;
        return &single_;

    case State::escape:
        if (b == '[') {
            state_ = State::csi;
            return nullptr;
        }
        pending_.kind = AnsiEvent::Kind::broken;
        pending_.byte = b;
        state_ = State::ground;
        return &pending_;

    case State::csi:
        switch (cls) {
        case ByteClass::digit:
            if (!pending_.digit(b))
                pending_.odd = true;
            return nullptr;
        case ByteClass::separator:
            if (!pending_.separator())
                pending_.odd = true;
            return nullptr;
        case ByteClass::marker:
        case ByteClass::intermediate:
            pending_.odd = true;
            return nullptr;
        case ByteClass::final_byte:
            pending_.finish();
            pending_.kind = AnsiEvent::Kind::sequence;
            pending_.byte = b;
            state_ = State::ground;
            return &pending_;
        default:
            pending_.kind = AnsiEvent::Kind::broken;
            pending_.byte = b;
            state_ = State::ground;
            return &pending_;
        }
    }
    return nullptr;
}
