#include "door/door_visit.h"

#include <unistd.h>

#include "console/console.h"
#include "content/reader_constants.h"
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
    line_.telnet = options_.telnet;
    telnet_ = line_speaks_telnet(line_);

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
    console.watch(this);
    checking_window_ = true;
    if (telnet_ && console.window_size().columns == 0 && console.window_size().rows == 0)
        await_window_report(window_report_wait_ms);  // the client's first NAWS
    const WindowSize size = console.window_size();
    const std::string_view transport = telnet_ ? "telnet"
                                       : line_is_socket(line_.in_fd) ? "socket"
                                       : isatty(line_.in_fd)    ? "terminal"
                                                                : "pipe";
    log_.write(log_event_start(transport, console.charset() == Charset::utf8 ? "utf8" : "cp437", size.columns,
                               size.rows));
    if (dropfile_ && dropfile_->ascii_only) {
        show_text(ascii_notice);
        wait_key();
        exit_program(EndReason::quit);
    }
    check_window(console);
    checking_window_ = false;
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
    // A notice on row 25 that leaves the screen whole, then the end.
    const auto end_with_notice = [&](std::string_view text, EndReason why) {
        say += text;
        say += attribute_reset;
        say += "\r\n";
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

bool DoorVisit::on_resize(WindowSize)
{
    return checking_window_;
}

void DoorVisit::on_end(EndReason why)
{
    log_.article_left();
    log_.write(log_event_end(end_name(why), (line_now() - started_) / 60'000));
}
