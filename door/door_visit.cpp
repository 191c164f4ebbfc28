#include "door/door_visit.h"

#include <unistd.h>

#include "console/console.h"
#include "console/output_encoder.h"
#include "content/reader_constants.h"
#include "door/caller_address.h"
#include "door/command_line.h"
#include "door/duration.h"
#include "door/log_line.h"
#include "door/window_check.h"

namespace {

// Idle limit when a door's caller gives none.
constexpr Millis door_idle_default_ms = 10 * 60'000;
// How long a telnet client's first window report, or a terminal's answer to
// the resize request, is waited for.
constexpr Millis window_report_wait_ms = 1000;

std::string_view end_name(EndReason why)
{
    switch (why) {
    case EndReason::quit: return "Q";
    case EndReason::instant_quit: return "I";
    case EndReason::ctrl_c: return "ctrl-c";
    case EndReason::input_end: return "end-of-input";
    case EndReason::hang_up: return "hang-up";
    case EndReason::idle: return "idle";
    case EndReason::time_up: return "time";
    case EndReason::signal: return "signal";
    case EndReason::ascii_terminal: return "ascii";
    }
    return "signal";
}

}  // namespace

DoorVisit::DoorVisit(int argc, const char* const* argv) : options_(command_line_read(argc, argv))
{
    if (!options_.dropfile.empty()) {
        Dropfile f;
        if (std::string fault = dropfile_load(options_.dropfile, f); !fault.empty())
            command_line_fault(fault);
        dropfile_ = std::move(f);
    }
    if (dropfile_ && dropfile_->comm == CommType::telnet)
        line_.in_fd = line_.out_fd = dropfile_->handle;
    // A socket on standard input (inetd, systemd) that carries no caller: a listener
    // (inetd's wait mode), a datagram socket or one with no peer would never bring a key.
    if (!options_.socket_fd && line_.in_fd == STDIN_FILENO && line_is_socket(STDIN_FILENO))
        if (const std::string fault = socket_handle_fault(STDIN_FILENO); !fault.empty())
            command_line_fault("quillpost: standard input: " + fault);
    if (options_.socket_fd) {
        if (const std::string fault = socket_handle_fault(*options_.socket_fd); !fault.empty())
            command_line_fault("quillpost: --socket " + std::to_string(*options_.socket_fd) + ": " + fault);
        line_.in_fd = line_.out_fd = *options_.socket_fd;
    }
    line_.charset = options_.charset;
    line_.board = dropfile_.has_value();
    line_.telnet = options_.telnet;

    if (!options_.log_path.empty())
        if (std::string fault = log_.open(options_.log_path); !fault.empty())
            command_line_fault(fault);
    if (dropfile_)
        log_.set_visitor(dropfile_->node, dropfile_->caller);

    if (dropfile_)
        time_limit_ = Millis{dropfile_->time_left_s} * 1000;
    if (options_.time_limit_s)
        time_limit_ = line_earliest(time_limit_, Millis{*options_.time_limit_s} * 1000);  // the shorter holds
    const bool door = dropfile_ || options_.socket_fd || !isatty(line_.in_fd);
    if (options_.idle_s)
        idle_limit_ = Millis{*options_.idle_s} * 1000;
    else if (door)
        idle_limit_ = door_idle_default_ms;
    if (idle_limit_ == 0)
        idle_limit_.reset();
}

void DoorVisit::begin(ConsoleDevice& console)
{
    started_ = line_now();
    limits_.emplace(started_, time_limit_, idle_limit_);
    console_ = &console;
    console.watch(this);
    checking_window_ = true;
    console.await_start_answers();  // a visit that ends in it logs its start first (on_end)
    log_start();
    if (dropfile_ && dropfile_->ascii_only) {
        show_text(ascii_notice);
        wait_key();
        exit_program(EndReason::ascii_terminal);
    }
    check_window(console);
    checking_window_ = false;
    window_ = console.window_size();
}

void DoorVisit::log_start()
{
    if (start_logged_ || !console_)
        return;
    start_logged_ = true;
    const WindowSize size = console_->window_size();
    const std::string_view transport = console_->speaks_telnet()       ? "telnet"
                                       : line_is_socket(line_.in_fd) ? "socket"
                                       : isatty(line_.in_fd)         ? "terminal"
                                                                     : "pipe";
    log_.write(log_event_start(transport, console_->charset() == Charset::utf8 ? "utf8" : "cp437", size.columns,
                               size.rows, console_->charset_chosen_by(), caller_address(line_.in_fd)));
}

void DoorVisit::check_window(ConsoleDevice& console)
{
    WindowSize size = console.window_size();
    if (!window_fits(size.columns, size.rows)) {
        show_text(window_resize_request);
        await_window_report(window_report_wait_ms);
    }
    for (;;) {
        size = console.window_size();
        if (window_fits(size.columns, size.rows))
            return;
        show_text(window_notice(size.columns, size.rows));
        const Key key = wait_key();
        if (key == KEY_EXTENDED) {
            get_key();  // a new size, or a key of no use here: look again
        } else if (key == 'C' || key == 'c') {
            return;
        } else if (key == 'Q' || key == 'q') {
            exit_program(EndReason::quit);
        }
    }
}

void DoorVisit::await_window_report(Millis ms)
{
    report_by_ = line_now() + ms;
    for (;;) {
        if (get_key() != KEY_EXTENDED)
            continue;
        const auto scan = static_cast<std::uint8_t>(get_key());
        if (scan == SCAN_RESIZE || scan == SCAN_TIMEOUT)
            break;
    }
    report_by_.reset();
}

std::optional<Millis> DoorVisit::deadline() const
{
    return line_earliest(report_by_, limits_ ? limits_->deadline() : std::nullopt);
}

LineVerdict DoorVisit::on_deadline(Millis now, std::string& say)
{
    // A notice on row 25, with no line break that would scroll the screen, then the end.
    const auto end_with_notice = [&](std::string_view text, EndReason why) {
        say += text;
        return LineVerdict{false, why};
    };
    for (;;) {
        switch (limits_ ? limits_->take_due(now) : LimitEvent::none) {
        case LimitEvent::none:
            if (report_by_ && *report_by_ <= now) {
                report_by_.reset();
                return line_verdict_wake;  // ends the key wait of await_window_report
            }
            return line_verdict_none;
        case LimitEvent::time_warning:
        case LimitEvent::idle_warning:
            say += '\a';
            break;
        case LimitEvent::time_up:
            return end_with_notice(time_up_notice, EndReason::time_up);
        case LimitEvent::idle_up:
            return end_with_notice(idle_notice(duration_words(static_cast<long>(idle_limit_.value_or(0) / 1000))), EndReason::idle);
        }
    }
}

void DoorVisit::on_input(Millis now)
{
    if (limits_)
        limits_->input(now);
}

LineResize DoorVisit::on_resize(WindowSize size, std::string& say)
{
    if (checking_window_)
        return LineResize::wake;  // check_window looks again
    const bool fitted = window_fits(window_.columns, window_.rows);
    const bool changed = size.columns != window_.columns || size.rows != window_.rows;
    window_ = size;
    if (window_fits(size.columns, size.rows)) {
        // Fits (again): the screen comes back, also where the terminal cleared as it grew.
        window_notice_up_ = false;
        return changed ? LineResize::repaint : LineResize::none;
    }
    if (!window_notice_up_ && !fitted)
        return LineResize::none;  // the caller chose to read on in a small window
    if (!changed && window_notice_up_)
        return LineResize::none;
    window_notice_up_ = true;
    output_crlf(window_notice(size.columns, size.rows), say);
    return LineResize::hold;
}

LineHeldKey DoorVisit::on_held_key(Key key)
{
    if (key == 'C' || key == 'c') {
        window_notice_up_ = false;  // reads on in the small window
        return {true, std::nullopt};
    }
    if (key == 'Q' || key == 'q')
        return {false, EndReason::quit};
    return {};
}

void DoorVisit::on_end(EndReason why)
{
    log_start();
    log_.article_left();
    log_.write(log_event_end(end_name(why), (line_now() - started_) / 60'000));
}
