#include "console/ansi_parser.h"

#include <cstring>

namespace {

// How a byte acts in each state.
enum class ByteClass : std::uint8_t { printable, control, escape, digit, separator, marker, intermediate, final_byte, other };

constexpr ByteClass classify_byte(unsigned char b)
{
    if (b == 0x1B) return ByteClass::escape;
    if (cp437_is_control(b)) return ByteClass::control;  // NUL too: the ground state drops it, a sequence breaks on it
    if (b >= '0' && b <= '9') return ByteClass::digit;
    if (b == ';') return ByteClass::separator;
    if (b == ':' || (b >= 0x3C && b <= 0x3F)) return ByteClass::marker;
    if (b >= 0x20 && b <= 0x2F) return ByteClass::intermediate;
    if (b >= 0x40 && b <= 0x7E) return ByteClass::final_byte;
    return ByteClass::other;
}

constexpr auto byte_classes = [] {
    std::array<ByteClass, 256> t{};
    for (int b = 0; b < 256; ++b)
        t[static_cast<std::size_t>(b)] = classify_byte(static_cast<unsigned char>(b));
    return t;
}();

ByteClass classify(unsigned char b)
{
    return byte_classes[b];
}

// Whether any of eight bytes is below 0x20.
bool any_below_space(std::uint64_t eight)
{
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    return ((eight - ones * 0x20) & ~eight & (ones * 0x80)) != 0;
}

}  // namespace

std::size_t AnsiParser::printed_run_end(std::string_view bytes, std::size_t from)
{
    std::size_t i = from;
    for (;;) {
        while (i + 8 <= bytes.size()) {
            std::uint64_t eight;
            std::memcpy(&eight, bytes.data() + i, 8);
            if (any_below_space(eight))
                break;
            i += 8;
        }
        while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) >= 0x20)
            ++i;
        if (i == bytes.size() || !prints_alone(static_cast<unsigned char>(bytes[i])))
            return i;
        ++i;  // a glyph code below 0x20 prints like any other byte
    }
}

const AnsiEvent* AnsiParser::feed_next(std::string_view bytes, std::size_t& at, std::size_t base)
{
    // The common sequence, ESC [ numbers final, whole and at once; anything else byte by byte.
    if (state_ == State::ground && at + 2 < bytes.size() && bytes[at] == '\x1b' && bytes[at + 1] == '[') {
        pending_.reset();
        pending_.odd = false;
        std::size_t j = at + 2;
        for (; j < bytes.size(); ++j) {
            const auto c = static_cast<unsigned char>(bytes[j]);
            if (c >= '0' && c <= '9')
                pending_.odd |= !pending_.digit(c);
            else if (c == ';')
                pending_.odd |= !pending_.separator();
            else
                break;
        }
        if (j < bytes.size() && classify(static_cast<unsigned char>(bytes[j])) == ByteClass::final_byte) {
            pending_.finish();
            pending_.kind = AnsiEvent::Kind::sequence;
            pending_.byte = static_cast<unsigned char>(bytes[j]);
            pending_.start = base + at;
            at = j + 1;
            return &pending_;
        }
    }
    while (at < bytes.size()) {
        const std::size_t i = at++;
        if (const AnsiEvent* e = feed(static_cast<unsigned char>(bytes[i]), base + i))
            return e;
    }
    return nullptr;
}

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
