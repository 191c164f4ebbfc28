// The key decoder's states, one function each, and its table of sequences.
#include "console/key_decoder.h"

namespace {

constexpr int max_sequence_length = 32;

// A first parameter a row takes whatever it is (modifier forms such as ESC [ 1 ; 5 A count as the plain key).
constexpr int any_param = -2;

// The final byte of ESC [ ... or ESC O ..., and for ESC [ n ~ its first parameter, name the key.
struct SequenceKey {
    std::uint8_t final_byte;
    int first_param;
    std::uint8_t scan;
};

constexpr SequenceKey sequence_keys[] = {
    {'~', 1, SCAN_HOME}, {'~', 7, SCAN_HOME},  // vt220, rxvt
    {'~', 2, SCAN_INS}, {'~', 3, SCAN_DEL},
    {'~', 4, SCAN_END}, {'~', 8, SCAN_END},    // vt220, rxvt
    {'~', 5, SCAN_PGUP}, {'~', 6, SCAN_PGDN},
    {'~', 11, SCAN_F1}, {'~', 12, SCAN_F2}, {'~', 13, SCAN_F3}, {'~', 14, SCAN_F4}, {'~', 15, SCAN_F5},
    {'~', 17, SCAN_F6}, {'~', 18, SCAN_F7}, {'~', 19, SCAN_F8}, {'~', 20, SCAN_F9}, {'~', 21, SCAN_F10},
    {'~', 23, SCAN_F11}, {'~', 24, SCAN_F12},
    {'A', any_param, SCAN_UP}, {'B', any_param, SCAN_DOWN}, {'C', any_param, SCAN_RIGHT}, {'D', any_param, SCAN_LEFT},
    {'H', any_param, SCAN_HOME}, {'F', any_param, SCAN_END},
    {'K', any_param, SCAN_END}, {'V', any_param, SCAN_PGUP}, {'U', any_param, SCAN_PGDN}, {'@', any_param, SCAN_INS},  // SyncTERM
    {'P', any_param, SCAN_F1}, {'Q', any_param, SCAN_F2}, {'R', any_param, SCAN_F3}, {'S', any_param, SCAN_F4},
};

// The key a finished sequence names; first_param is CsiParams::empty when it has none.
std::uint8_t sequence_scan(std::uint8_t final_byte, int first_param)
{
    for (const SequenceKey& k : sequence_keys)
        if (k.final_byte == final_byte && (k.first_param == any_param || k.first_param == first_param))
            return k.scan;
    return SCAN_UNKNOWN;
}

}  // namespace

void KeyDecoder::push(std::uint8_t b, Millis now)
{
    tick(now);
    const bool tail_of_lone_escape = after_lone_escape_ && now - lone_escape_at_ < sequence_wait_ms;
    after_lone_escape_ = false;
    if (state_ == State::ground && tail_of_lone_escape && (b == '[' || b == 'O')) {
        // The ESC of this sequence was already taken alone: the rest goes with it.
        begin_sequence(b == '[' ? State::csi : State::ss3, now);
        swallow_ = true;
        return;
    }
    using Handler = void (KeyDecoder::*)(std::uint8_t, Millis);
    static constexpr Handler handlers[] = {&KeyDecoder::on_ground,   &KeyDecoder::on_after_zero,
                                           &KeyDecoder::on_escape,   &KeyDecoder::on_sequence,
                                           &KeyDecoder::on_sequence, &KeyDecoder::on_sequence};
    (this->*handlers[static_cast<std::size_t>(state_)])(b, now);
}

void KeyDecoder::on_ground(std::uint8_t b, Millis now)
{
    if (b == 0x1B) {
        begin_sequence(State::escape, now);
    } else if (b == 0) {
        state_ = State::after_zero;
    } else {
        if (b == 0x03)
            interrupt_ = true;
        emit(b);
    }
}

void KeyDecoder::on_after_zero(std::uint8_t b, Millis)
{
    // Already the PC convention: 0 and the scan code, taken as they are.
    emit_scan(b);
    state_ = State::ground;
}

void KeyDecoder::on_escape(std::uint8_t b, Millis now)
{
    if (b == '[') {
        state_ = State::csi;
    } else if (b == 'O') {
        state_ = State::ss3;
    } else if (b == 0x1B) {
        // ESC ESC: the first is the key, the second may begin a sequence.
        emit_escape();
        started_ = now;
    } else {
        // ESC and another key pressed together: both keys.
        emit_escape();
        state_ = State::ground;
        on_ground(b, now);
    }
}

void KeyDecoder::on_sequence(std::uint8_t b, Millis now)
{
    if (b == 0x18 || b == 0x1A) {  // CAN, SUB: the sequence is cancelled
        swallow_ = false;
        state_ = State::ground;
        return;
    }
    if (b == 0x1B) {  // a new ESC starts afresh
        swallow_ = false;
        begin_sequence(State::escape, now);
        return;
    }
    if (b < 0x20 || b > 0x7E) {
        // A byte that cannot be in a sequence ends it; the byte is a key of its own.
        emit_scan(SCAN_UNKNOWN);
        state_ = State::ground;
        on_ground(b, now);
        return;
    }
    started_ = now;  // the wait runs from the latest byte of the sequence
    if (++length_ > max_sequence_length)
        odd_ = true;
    if (state_ == State::csi_bracket) {
        // Linux console: ESC [ [ A to E are F1 to F5.
        emit_scan(b >= 'A' && b <= 'E' && !odd_ ? static_cast<std::uint8_t>(SCAN_F1 + (b - 'A')) : SCAN_UNKNOWN);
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
    if (b <= 0x3F) {  // private markers and intermediates
        odd_ = true;
        return;
    }
    // A final byte 0x40-0x7E.
    if (state_ == State::csi && b == '[' && length_ == 1) {
        state_ = State::csi_bracket;
        return;
    }
    if (state_ == State::csi && b == 'R' && cursor_expected_) {
        // The answer to the cursor question, whole or malformed: never a key.
        cursor_expected_ = false;
        const bool readable = !odd_ && csi_.param_count == 2 && csi_.params[0] > 0 && csi_.params[1] > 0;
        cursor_report_ = readable ? std::pair{csi_.params[0], csi_.params[1]} : std::pair{0, 0};
        swallow_ = false;
        state_ = State::ground;
        return;
    }
    std::uint8_t scan = SCAN_UNKNOWN;
    if (state_ == State::ss3)
        scan = odd_ ? SCAN_UNKNOWN : sequence_scan(b, CsiParams<4>::empty);
    else if (!odd_ && (b == '~' || csi_.param_count <= 2))
        scan = sequence_scan(b, csi_.param_count >= 1 ? csi_.params[0] : CsiParams<4>::empty);
    emit_scan(scan);
    state_ = State::ground;
}

void KeyDecoder::begin_sequence(State state, Millis now)
{
    state_ = state;
    started_ = now;
    csi_.reset();
    odd_ = false;
    length_ = 0;
}

void KeyDecoder::emit(std::uint8_t b)
{
    if (count_ == static_cast<int>(queue_.size()))
        return;  // a flood of typed-ahead keys: the newest are dropped
    queue_[static_cast<std::size_t>((head_ + count_) % static_cast<int>(queue_.size()))] = b;
    ++count_;
}

void KeyDecoder::enqueue_scan(std::uint8_t scan)
{
    if (count_ + 2 > static_cast<int>(queue_.size()))
        return;
    emit(0);
    emit(scan);
}

void KeyDecoder::emit_scan(std::uint8_t scan)
{
    if (swallow_)
        swallow_ = false;
    else
        enqueue_scan(scan);
}

void KeyDecoder::emit_escape()
{
    if (swallow_)
        swallow_ = false;
    else
        emit(0x1B);
}

void KeyDecoder::tick(Millis now)
{
    if (state_ == State::ground || state_ == State::after_zero)
        return;
    if (now < *deadline())
        return;
    if (state_ == State::escape) {
        emit_escape();  // a lone ESC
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
    scan_next_ = !scan_next_ && b == 0;  // every 0 in the queue begins a pair
    return b;
}

std::optional<Millis> KeyDecoder::deadline() const
{
    if (state_ == State::ground || state_ == State::after_zero)
        return std::nullopt;
    return started_ + (state_ == State::escape && !patient_ ? lone_escape_wait_ms : sequence_wait_ms);
}

void KeyDecoder::discard()
{
    head_ = 0;
    count_ = 0;
    scan_next_ = false;
    if (state_ != State::ground)
        swallow_ = true;  // the rest of a key typed ahead goes with it
}

void KeyDecoder::discard_rest_of_key()
{
    if (scan_next_ && count_ > 0)
        pop();
    scan_next_ = false;
}

void KeyDecoder::push_scan(std::uint8_t scan)
{
    enqueue_scan(scan);
}

std::optional<std::pair<int, int>> KeyDecoder::take_cursor_report()
{
    return std::exchange(cursor_report_, std::nullopt);
}

bool KeyDecoder::take_interrupt()
{
    const bool was = interrupt_;
    interrupt_ = false;
    return was;
}
