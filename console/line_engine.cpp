// The caller's line as a pure engine: keys, telnet, the output queue, discards and deadlines.
#include "console/line_engine.h"

#include <utility>

#include "console/local_console.h"
#include "console/telnet_line.h"
#include "content/reader_constants.h"

namespace {

// Answers to telnet negotiation are dropped while this much already waits for a
// caller who reads nothing, so a flood of requests cannot grow the queue.
constexpr std::size_t answers_queue_limit = 64 * 1024;
// Past this much drawn without a clear of the whole screen (no screen of the issue comes
// near it) the kept screen is dropped, so that output that never clears cannot grow it.
constexpr std::size_t kept_screen_limit = 256 * 1024;
// While this much waits for a caller who reads nothing, a new window size is held back
// until the line has taken it, and only the last one counts: a storm of sizes cannot
// queue a notice or a repaint each.
constexpr std::size_t resize_queue_limit = 64 * 1024;

}  // namespace

LineEngine::LineEngine(const LineEngineSetup& setup)
    : charset_(setup.charset),
      chosen_by_(setup.chosen_by),
      mirror_(setup.mirror),
      telnet_on_iac_(setup.telnet_on_iac),
      ask_charset_(setup.ask_charset)
{
    queue_.reserve(16 * 1024);
    if (setup.telnet)
        begin_telnet();
    if (ask_charset_) {
        // Asked as code page 437: the test character's two bytes go out as they are.
        if (mirror_)
            mirror_->mirror(cursor_question);
        if (telnet_)
            telnet_->send(cursor_question, queue_);
        else
            queue_ += cursor_question;
        decoder_.expect_cursor_report();
    }
}

void LineEngine::begin_telnet()
{
    const bool ask = ask_charset_ && !start_settled_;
    telnet_ = std::make_unique<TelnetLine>(ask);
    telnet_->start(queue_);
    if (ask && start_begun_)
        probe_.telnet_begun();
}

std::optional<std::size_t> LineEngine::scan_for_telnet(std::span<const unsigned char> bytes)
{
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char b = bytes[i];
        if (iac_held_) {
            iac_held_ = false;
            if (b >= 0xF1 && b <= 0xFE)
                return i;  // NOP to DONT: a telnet client speaks
            if (b == 0xFF)
                continue;  // IAC IAC: telnet's data byte 0xFF, no key either
        } else if (b == 0xFF) {
            iac_held_ = true;  // its command may come in the next read
            continue;
        }
        keys_.push_back(static_cast<char>(b));
    }
    return std::nullopt;
}

std::optional<Millis> LineEngine::start_wait(Millis now)
{
    if (!start_begun_) {
        start_begun_ = true;
        start_at_ = now;
        if (ask_charset_) {
            probe_.begin(now, telnet_ != nullptr);
            decoder_.set_patient(true);
        }
    }
    if (start_settled_)
        return std::nullopt;
    std::optional<Millis> until;
    if (!input_ended_) {
        if (probe_.open(now))
            until = probe_.deadline();
        const bool window_awaited = telnet_ && telnet_->window().columns == 0 && telnet_->window().rows == 0 &&
                                    !telnet_->window_refused();
        if (window_awaited && now < start_at_ + start_window_wait_ms)
            until = line_earliest(until, start_at_ + start_window_wait_ms);
    }
    if (until)
        return until;
    start_settled_ = true;
    decoder_.set_patient(false);
    if (ask_charset_) {
        const CharsetChoice choice = probe_.choice();
        charset_ = choice.charset;
        chosen_by_ = choice.by;
    }
    return std::nullopt;
}

LineEngine::~LineEngine() = default;

void LineEngine::queue_encoded(std::string_view cp437)
{
    if (!telnet_) {
        output_encode(cp437, charset_, queue_);
        return;
    }
    encoded_.clear();
    output_encode(cp437, charset_, encoded_);
    telnet_->send(encoded_, queue_);
}

void LineEngine::output(std::string_view bytes)
{
    output_since_key_ = true;
    keep_screen(bytes);
    if (held_)
        return;  // sent with the repaint
    if (mirror_)
        mirror_->mirror(bytes);
    queue_encoded(bytes);
}

void LineEngine::say(std::string_view bytes)
{
    if (mirror_)
        mirror_->mirror(bytes);
    queue_encoded(bytes);
}

void LineEngine::keep_screen(std::string_view bytes)
{
    const std::size_t clear = bytes.rfind(clear_screen);
    if (clear != std::string_view::npos)
        screen_.assign(bytes.substr(clear));
    else if (screen_.size() + bytes.size() > kept_screen_limit)
        screen_.clear();
    else
        screen_.append(bytes);
}

void LineEngine::output_text(std::string_view text, bool line_break)
{
    output_since_key_ = true;
    if (!telnet_ && charset_ == Charset::cp437 && !held_) {
        // Sent as stored: the line breaks are made straight into the queue.
        const std::size_t from = queue_.size();
        if (line_break)
            output_screen(text, queue_);
        else
            output_crlf(text, queue_);
        const std::string_view sent = std::string_view(queue_).substr(from);
        keep_screen(sent);
        if (mirror_)
            mirror_->mirror(sent);
        return;
    }
    lines_.clear();  // kept between calls: a screen allocates nothing
    if (line_break)
        output_screen(text, lines_);
    else
        output_crlf(text, lines_);
    output(lines_);
}

void LineEngine::wrote(std::size_t count)
{
    written_ += count;
    if (written_ >= queue_.size())
        drop_pending();
    if (resize_owed_ && pending().size() <= resize_queue_limit)
        resized(*std::exchange(resize_owed_, std::nullopt));
}

void LineEngine::drop_pending()
{
    queue_.clear();
    written_ = 0;
}

std::optional<Millis> LineEngine::line_full()
{
    drained_ = false;  // time passes while the line is full
    return watcher_ ? watcher_->deadline() : std::nullopt;
}

LineAnswer LineEngine::send_due(Millis now)
{
    return LineAnswer::end_because(run_deadline(now));
}

LineAnswer LineEngine::received(std::span<const unsigned char> bytes, std::size_t asked, Millis now)
{
    drained_ = bytes.size() < asked;
    std::span<const unsigned char> keys = bytes;
    std::span<const unsigned char> wire = bytes;  // what telnet reads
    keys_.clear();  // kept between reads: a flood allocates nothing
    if (!telnet_ && telnet_on_iac_) {
        const auto at = scan_for_telnet(bytes);
        keys = {reinterpret_cast<const unsigned char*>(keys_.data()), keys_.size()};
        if (at) {
            begin_telnet();
            static constexpr unsigned char iac = 0xFF;
            telnet_->receive({&iac, 1}, keys_, queue_);
            wire = bytes.subspan(*at);
        }
    }
    if (telnet_) {
        const std::size_t queued = queue_.size();
        telnet_->receive(wire, keys_, queue_);
        if (queue_.size() > answers_queue_limit)
            queue_.resize(queued);
        keys = {reinterpret_cast<const unsigned char*>(keys_.data()), keys_.size()};
        if (auto type = telnet_->take_terminal_type())
            probe_.terminal_type(*type);
        if (auto answer = telnet_->take_charset())
            probe_.telnet_charset(*answer);
        if (telnet_->take_resize() && !starting())
            resized(telnet_->window());
        if (telnet_->take_interrupt())
            return LineAnswer::end_because(EndReason::ctrl_c);
    }
    if (keys.empty())
        return {};
    for (const unsigned char b : keys)
        decoder_.push(b, now);
    if (const auto report = decoder_.take_cursor_report())
        probe_.cursor_report(report->first, report->second);
    if (decoder_.take_interrupt())
        return LineAnswer::end_because(EndReason::ctrl_c);
    if (watcher_)
        watcher_->on_input(now);
    if (discarding_)
        decoder_.discard();
    return {};
}

LineAnswer LineEngine::input_ended(bool hung_up)
{
    input_ended_ = true;
    ended_why_ = hung_up ? EndReason::hang_up : EndReason::input_end;
    if (pending().empty())
        return {};  // the program ends at the next key wait, after what it shows
    // Stuck output and the caller gone: nobody will read what is queued.
    drop_pending();
    return LineAnswer::end_because(ended_why_);
}

void LineEngine::window_changed(WindowSize size)
{
    if (!telnet_ && !starting())
        resized(size);
}

void LineEngine::resized(WindowSize size)
{
    if (!watcher_)
        return;
    if (pending().size() > resize_queue_limit) {
        resize_owed_ = size;
        return;
    }
    said_.clear();
    const LineResize what = watcher_->on_resize(size, said_);
    switch (what) {
    case LineResize::none:
        break;
    case LineResize::wake:
        decoder_.push_scan(SCAN_RESIZE);
        if (discarding_)
            resized_in_discard_ = true;
        break;
    case LineResize::hold:
        held_ = true;
        say(said_);
        break;
    case LineResize::repaint:
        say(said_);
        repaint();
        break;
    }
}

void LineEngine::repaint()
{
    held_ = false;
    again_.assign(screen_);
    screen_.clear();  // output keeps the screen anew from what it is sent, not after itself
    output(again_);
}

std::optional<EndReason> LineEngine::held_key(std::uint8_t key)
{
    if (key == KEY_EXTENDED) {
        decoder_.discard_rest_of_key();
        return std::nullopt;
    }
    const LineHeldKey verdict = watcher_ ? watcher_->on_held_key(static_cast<Key>(key)) : LineHeldKey{true, {}};
    if (verdict.end)
        return verdict.end;
    if (verdict.repaint)
        repaint();
    return std::nullopt;
}

EndReason LineEngine::signalled(LineSignal signal) const
{
    return signal == LineSignal::hang_up ? EndReason::hang_up : EndReason::signal;
}

std::optional<EndReason> LineEngine::run_deadline(Millis now)
{
    if (!watcher_)
        return std::nullopt;
    const auto at = watcher_->deadline();
    if (!at || *at > now)
        return std::nullopt;
    said_.clear();
    const LineVerdict verdict = watcher_->on_deadline(now, said_);
    if (!said_.empty())
        say(said_);
    if (verdict.wake)
        timed_out_ = true;  // given by key once the keys before it are taken
    return verdict.end;
}

LineAnswer LineEngine::key(Millis now)
{
    for (;;) {
        decoder_.tick(now);
        if (auto k = decoder_.pop()) {
            if (held_) {
                if (auto end = held_key(*k))
                    return LineAnswer::end_because(end);
                continue;
            }
            output_since_key_ = false;
            return LineAnswer::give(static_cast<Key>(*k));
        }
        if (input_ended_)
            return LineAnswer::end_because(ended_why_);
        if (timed_out_) {
            timed_out_ = false;
            decoder_.push_scan(SCAN_TIMEOUT);  // into an empty queue: never dropped
            continue;
        }
        if (auto end = run_deadline(now))
            return LineAnswer::end_because(end);
        if (timed_out_)
            continue;
        return LineAnswer::wake(line_earliest(decoder_.deadline(), watcher_ ? watcher_->deadline() : std::nullopt));
    }
}

bool LineEngine::discard_begin(Discard what)
{
    discard_keeps_ = what == Discard::typed_during_output && !output_since_key_;
    discarding_ = !discard_keeps_;
    resized_in_discard_ = false;
    return discarding_ && !input_ended_ && !drained_;
}

void LineEngine::discard_end()
{
    timed_out_ = false;  // a wait that is over is no key typed ahead
    drained_ = false;
    if (discard_keeps_) {
        decoder_.discard_rest_of_key();
        discard_keeps_ = false;
        return;
    }
    discarding_ = false;
    decoder_.discard();
    if (resized_in_discard_)
        decoder_.push_scan(SCAN_RESIZE);  // the window changed after what was shown: not a key typed ahead
    resized_in_discard_ = false;
}

std::optional<WindowSize> LineEngine::telnet_window() const
{
    if (!telnet_)
        return std::nullopt;
    return telnet_->window();
}
