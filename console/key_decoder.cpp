#include "console/key_decoder.h"

namespace {

constexpr int max_sequence_length = 32;

// Scan codes of the PC keyboard.
enum Scan : std::uint8_t {
    F1 = 59, F2, F3, F4, F5, F6, F7, F8, F9, F10,
    HOME = SCAN_HOME, UP = SCAN_UP, PGUP = SCAN_PGUP, LEFT = SCAN_LEFT, RIGHT = SCAN_RIGHT, END = SCAN_END,
    DOWN = SCAN_DOWN, PGDN = SCAN_PGDN, INS = 82, DEL = 83,
    F11 = 133, F12 = 134,
};

// ESC [ n ~ : the number names the key.
std::uint8_t tilde_scan(int n)
{
    switch (n) {
    case 1: case 7: return HOME;
    case 2: return INS;
    case 3: return DEL;
    case 4: case 8: return END;
    case 5: return PGUP;
    case 6: return PGDN;
    case 11: return F1;
    case 12: return F2;
    case 13: return F3;
    case 14: return F4;
    case 15: return F5;
    case 17: return F6;
    case 18: return F7;
    case 19: return F8;
    case 20: return F9;
    case 21: return F10;
    case 23: return F11;
    case 24: return F12;
    default: return SCAN_UNKNOWN;
    }
}

// The final letter of ESC [ ... or ESC O ... names the key.
std::uint8_t letter_scan(std::uint8_t final_byte)
{
    switch (final_byte) {
    case 'A': return UP;
    case 'B': return DOWN;
    case 'C': return RIGHT;
    case 'D': return LEFT;
    case 'H': return HOME;
    case 'F': return END;
    case 'K': return END;   // SyncTERM
    case 'V': return PGUP;  // SyncTERM
    case 'U': return PGDN;  // SyncTERM
    case '@': return INS;   // SyncTERM
    case 'P': return F1;
    case 'Q': return F2;
    case 'R': return F3;
    case 'S': return F4;
    default: return SCAN_UNKNOWN;
    }
}

}  // namespace

void KeyDecoder::emit(std::uint8_t b)
{
    if (count_ == static_cast<int>(queue_.size()))
        return;  // a flood of typed-ahead keys: the newest are dropped
    queue_[static_cast<std::size_t>((head_ + count_) % static_cast<int>(queue_.size()))] = b;
    ++count_;
}

void KeyDecoder::emit_scan(std::uint8_t scan)
{
    if (swallow_) {
        swallow_ = false;
        return;
    }
    // Both bytes or neither, so a scan code never stands alone.
    if (count_ + 2 > static_cast<int>(queue_.size()))
        return;
    emit(0);
    emit(scan);
}

void KeyDecoder::reset_sequence()
{
    csi_.reset();
    odd_ = false;
    length_ = 0;
}

void KeyDecoder::finish_csi(std::uint8_t final_byte)
{
    std::uint8_t scan = SCAN_UNKNOWN;
    if (!odd_) {
        // Modifier forms (ESC [ 1 ; 5 A, ESC [ 5 ; 2 ~) count as the plain key.
        if (final_byte == '~')
            scan = csi_.param_count >= 1 ? tilde_scan(csi_.params[0]) : SCAN_UNKNOWN;
        else if (csi_.param_count <= 2)
            scan = letter_scan(final_byte);
    }
    emit_scan(scan);
    state_ = State::ground;
}

void KeyDecoder::push(std::uint8_t b, Millis now)
{
    tick(now);
    const bool tail_of_lone_escape = after_lone_escape_ && now - lone_escape_at_ < sequence_wait_ms;
    after_lone_escape_ = false;
    switch (state_) {
    case State::ground:
        if (tail_of_lone_escape && (b == '[' || b == 'O')) {
            // The ESC of this sequence was already taken alone: the rest goes with it.
            state_ = b == '[' ? State::csi : State::ss3;
            started_ = now;
            reset_sequence();
            swallow_ = true;
        } else if (b == 0x1B) {
            state_ = State::escape;
            started_ = now;
            reset_sequence();
        } else if (b == 0) {
            state_ = State::after_zero;
        } else {
            if (b == 0x03)
                interrupt_ = true;
            emit(b);
        }
        return;

    case State::after_zero:
        // Already the PC convention: 0 and the scan code, taken as they are.
        if (swallow_) {
            swallow_ = false;
        } else if (count_ + 2 <= static_cast<int>(queue_.size())) {
            emit(0);
            emit(b);
        }
        state_ = State::ground;
        return;

    case State::escape:
        if (b == '[') {
            state_ = State::csi;
        } else if (b == 'O') {
            state_ = State::ss3;
        } else if (b == 0x1B) {
            // ESC ESC: the first is the key, the second may begin a sequence.
            if (swallow_)
                swallow_ = false;
            else
                emit(0x1B);
            started_ = now;
        } else {
            // ESC and another key pressed together: both keys.
            if (swallow_)
                swallow_ = false;
            else
                emit(0x1B);
            state_ = State::ground;
            push(b, now);
        }
        return;

    case State::csi:
    case State::ss3:
    case State::csi_bracket:
        if (b == 0x18 || b == 0x1A) {  // CAN, SUB: the sequence is cancelled
            swallow_ = false;
            state_ = State::ground;
            return;
        }
        if (b == 0x1B) {  // a new ESC starts afresh
            swallow_ = false;
            state_ = State::escape;
            started_ = now;
            reset_sequence();
            return;
        }
        if (b < 0x20 || b > 0x7E) {
            // A byte that cannot be in a sequence ends it; the byte is a key of its own.
            emit_scan(SCAN_UNKNOWN);
            state_ = State::ground;
            push(b, now);
            return;
        }
        started_ = now;  // the wait runs from the latest byte of the sequence
        if (++length_ > max_sequence_length)
            odd_ = true;
        if (state_ == State::csi_bracket) {
            // Linux console: ESC [ [ A to E are F1 to F5.
            emit_scan(b >= 'A' && b <= 'E' && !odd_ ? static_cast<std::uint8_t>(F1 + (b - 'A')) : SCAN_UNKNOWN);
            state_ = State::ground;
            return;
        }
        if (b >= '0' && b <= '9') {
            odd_ |= !csi_.digit(b);
            return;
        }
        if (b == ';') {
            odd_ |= !csi_.separator();
            return;
        }
        if (b >= 0x20 && b <= 0x3F) {  // private markers and intermediates
            odd_ = true;
            return;
        }
        // A final byte 0x40-0x7E.
        if (state_ == State::csi && b == '[' && length_ == 1) {
            state_ = State::csi_bracket;
            return;
        }
        if (state_ == State::ss3) {
            emit_scan(odd_ ? SCAN_UNKNOWN : letter_scan(b));
            state_ = State::ground;
            return;
        }
        finish_csi(b);
        return;
    }
}

void KeyDecoder::tick(Millis now)
{
    if (state_ == State::ground || state_ == State::after_zero)
        return;
    if (now < *deadline())
        return;
    if (state_ == State::escape) {
        if (swallow_)
            swallow_ = false;
        else
            emit(0x1B);  // a lone ESC
        after_lone_escape_ = true;
        lone_escape_at_ = started_;
    } else {
        emit_scan(SCAN_UNKNOWN);  // a sequence that never finished
    }
    state_ = State::ground;
}

std::optional<std::uint8_t> KeyDecoder::pop()
{
    if (count_ == 0)
        return std::nullopt;
    const std::uint8_t b = queue_[static_cast<std::size_t>(head_)];
    head_ = (head_ + 1) % static_cast<int>(queue_.size());
    --count_;
    return b;
}

std::optional<Millis> KeyDecoder::deadline() const
{
    if (state_ == State::ground || state_ == State::after_zero)
        return std::nullopt;
    return started_ + (state_ == State::escape ? lone_escape_wait_ms : sequence_wait_ms);
}

void KeyDecoder::discard()
{
    head_ = 0;
    count_ = 0;
    if (state_ != State::ground)
        swallow_ = true;  // the rest of a key typed ahead goes with it
}

void KeyDecoder::push_scan(std::uint8_t scan)
{
    if (count_ + 2 > static_cast<int>(queue_.size()))
        return;
    emit(0);
    emit(scan);
}

bool KeyDecoder::take_interrupt()
{
    const bool was = interrupt_;
    interrupt_ = false;
    return was;
}
