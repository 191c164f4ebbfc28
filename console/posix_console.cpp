#include "console/posix_console.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "console/telnet_line.h"
#include "console/terminal.h"

namespace {

// Bytes read from the line at once; what a wait reads beyond one key is typed ahead.
constexpr std::size_t read_chunk = 4096;
// Answers to telnet negotiation are dropped while this much already waits for a
// caller who reads nothing, so a flood of requests cannot grow the queue.
constexpr std::size_t answers_queue_limit = 64 * 1024;

// Whether standard output is this process's controlling terminal (the local display).
bool is_controlling_terminal(int fd)
{
    const pid_t session = getsid(0);
    return session >= 0 && tcgetsid(fd) == session;
}

}  // namespace

bool line_is_socket(int fd)
{
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

bool line_speaks_telnet(const LineSetup& setup)
{
    return setup.telnet == TelnetMode::on || (setup.telnet == TelnetMode::automatic && line_is_socket(setup.in_fd));
}

Millis line_now()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool line_open_standard_descriptors()
{
    bool input_closed = false;
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);  // takes the lowest free number: fd
        if (opened != fd && opened >= 0)
            ::close(opened);
        if (fd == 0)
            input_closed = true;
    }
    return input_closed;
}

PosixConsole::PosixConsole(const LineSetup& setup) : setup_(setup)
{
    int wake[2];
    if (::pipe2(wake, O_NONBLOCK | O_CLOEXEC) == 0) {
        wake_read_ = wake[0];
        wake_write_ = wake[1];
    }
    terminal_install_signals(wake_write_);
    const bool telnet = line_speaks_telnet(setup_);
    const bool out_tty = isatty(setup_.out_fd);
    charset_ = setup_.charset ? *setup_.charset
                              : charset_choose({out_tty, std::getenv("LC_ALL"), std::getenv("LC_CTYPE"),
                                                std::getenv("LANG"), std::getenv("TERM")});
    terminal_enter_raw(setup_.in_fd, setup_.out_fd);
    out_ = fd_write_end(setup_.out_fd);
    if (out_tty && setup_.out_fd == STDOUT_FILENO) {
        tty_fd_ = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (tty_fd_ >= 0 && is_controlling_terminal(setup_.out_fd)) {
            mirror_ = true;
            local_.attach_terminal(tty_fd_, charset_);
        }
    }
    pending_.reserve(16 * 1024);
    if (telnet) {
        telnet_ = std::make_unique<TelnetLine>();
        telnet_->start(pending_);
    }
}

PosixConsole::~PosixConsole()
{
    fd_write_end_close(out_);
    for (int fd : {tty_fd_, wake_read_, wake_write_})
        if (fd >= 0)
            ::close(fd);
}

WindowSize PosixConsole::window_size() const
{
    if (telnet_)
        return telnet_->window();
    winsize ws{};
    for (int fd : {setup_.out_fd, setup_.in_fd})
        if (ioctl(fd, TIOCGWINSZ, &ws) == 0)
            return WindowSize{ws.ws_col, ws.ws_row};
    return {};
}

void PosixConsole::output(std::string_view bytes)
{
    if (mirror_)
        local_.mirror(bytes);
    if (!telnet_) {
        output_encode(bytes, charset_, pending_);
        return;
    }
    encoded_.clear();
    output_encode(bytes, charset_, encoded_);
    telnet_->send(encoded_, pending_);
}

void PosixConsole::output_text(std::string_view text, bool line_break)
{
    if (!telnet_ && charset_ == Charset::cp437) {
        // Sent as stored: the line breaks are made straight into the queue.
        const std::size_t from = pending_.size();
        if (line_break)
            output_screen(text, pending_);
        else
            output_crlf(text, pending_);
        if (mirror_)
            local_.mirror(std::string_view(pending_).substr(from));
        return;
    }
    lines_.clear();  // kept between calls: a screen allocates nothing
    if (line_break)
        output_screen(text, lines_);
    else
        output_crlf(text, lines_);
    output(lines_);
}

void PosixConsole::send()
{
    if (sending_)
        return;  // a wait inside send: what is queued goes out with it
    sending_ = true;
    std::size_t done = 0;
    while (done < pending_.size()) {
        const ssize_t n = fd_write_some(out_, std::string_view(pending_).substr(done));
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN && !ending_) {
            drained_ = false;  // time passes while the line is full
            // Input is read meanwhile (its end ends the program), and the time
            // and idle limits still hold for a caller who reads nothing.
            wait(timeout_from(line_now(), false), true);
            run_deadline(line_now());
            continue;
        }
        break;  // a failed or, at the end, a full line: the rest is dropped
    }
    pending_.clear();
    sending_ = false;
}

int PosixConsole::timeout_from(Millis now, bool key_deadlines) const
{
    const std::optional<Millis> at = line_earliest(key_deadlines ? decoder_.deadline() : std::nullopt,
                                                   watcher_ ? watcher_->deadline() : std::nullopt);
    if (!at)
        return -1;
    return static_cast<int>(std::clamp<Millis>(*at - now, 0, 24 * 60 * 60 * 1000));
}

bool PosixConsole::wait(int timeout_ms, bool want_write)
{
    std::array<pollfd, 3> p{{{setup_.in_fd, POLLIN, 0}, {wake_read_, POLLIN, 0}, {out_.original, POLLOUT, 0}}};
    const nfds_t count = want_write ? 3 : 2;
    terminal_defer_signals(true);
    const int ready = ::poll(p.data(), count, timeout_ms);
    terminal_defer_signals(false);
    if (ready < 0)
        return errno == EINTR;
    if (ready == 0)
        return false;
    if (p[1].revents & POLLIN)
        take_wakes();
    if (p[0].revents & POLLNVAL) {
        input_gone(Read::ended);
    } else if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        const Read r = read_input(read_chunk);
        if (r == Read::ended || r == Read::hung_up)
            input_gone(r);
    }
    return true;
}

PosixConsole::Read PosixConsole::read_input(std::size_t limit)
{
    std::array<unsigned char, read_chunk> buf;
    ssize_t n;
    do
        n = ::read(setup_.in_fd, buf.data(), std::min(limit, buf.size()));
    while (n < 0 && errno == EINTR);
    if (n < 0 && errno == EAGAIN)
        return Read::none;
    if (n == 0)
        return Read::ended;
    if (n < 0)
        return Read::hung_up;  // EIO on a hung-up terminal, a reset socket
    const auto got = static_cast<std::size_t>(n);
    drained_ = got < limit;
    const Millis now = line_now();
    std::span<const unsigned char> keys(buf.data(), got);
    if (telnet_) {
        const std::size_t queued = pending_.size();
        telnet_keys_.clear();  // kept between reads: a flood allocates nothing
        telnet_->receive(keys, telnet_keys_, pending_);
        if (pending_.size() > answers_queue_limit)
            pending_.resize(queued);
        if (pending_.size() != queued && !ending_ && !sending_)
            send();  // answers to the client's negotiation go out at once (or with the send under way)
        keys = {reinterpret_cast<const unsigned char*>(telnet_keys_.data()), telnet_keys_.size()};
        if (telnet_->take_resize() && watcher_ && watcher_->on_resize(telnet_->window()))
            decoder_.push_scan(SCAN_RESIZE);
        if (telnet_->take_interrupt())
            end_program(EndReason::ctrl_c);
    }
    if (keys.empty())
        return Read::some;
    for (const unsigned char b : keys)
        decoder_.push(b, now);
    if (decoder_.take_interrupt())
        end_program(EndReason::ctrl_c);
    if (watcher_)
        watcher_->on_input(now);
    return Read::some;
}

void PosixConsole::take_wakes()
{
    unsigned char buf[64];
    ssize_t n;
    while ((n = ::read(wake_read_, buf, sizeof buf)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            if (buf[i] == terminal_wake_resize) {
                if (watcher_ && !telnet_ && watcher_->on_resize(window_size()))
                    decoder_.push_scan(SCAN_RESIZE);
            } else {
                end_by_signal(buf[i]);
            }
        }
    }
}

void PosixConsole::input_gone(Read why)
{
    input_ended_ = true;
    ended_why_ = why == Read::hung_up ? EndReason::hang_up : EndReason::input_end;
    if (ending_)
        return;
    if (!pending_.empty()) {
        // Stuck output and the caller gone: nobody will read what is queued.
        pending_.clear();
        end_program(ended_why_);
    }
}

void PosixConsole::discard_keys()
{
    send();
    if (!input_ended_ && !drained_) {
        // Reads what is waiting now, and no more: under a flood the next key comes after it.
        int waiting = 0;
        if (ioctl(setup_.in_fd, FIONREAD, &waiting) != 0) {
            pollfd p{setup_.in_fd, POLLIN, 0};
            waiting = ::poll(&p, 1, 0) > 0 ? static_cast<int>(read_chunk) : 0;
        }
        auto left = static_cast<std::size_t>(std::max(waiting, 0));
        while (left > 0 && !input_ended_) {
            const std::size_t want = std::min(left, read_chunk);
            const Read r = read_input(want);
            if (r == Read::ended || r == Read::hung_up) {
                input_gone(r);  // the program ends at the next wait, after what it shows
                break;
            }
            decoder_.discard();
            if (r == Read::none || drained_)
                break;  // less than was counted: another read could block
            left -= want;
        }
    }
    drained_ = false;
    timed_out_ = false;  // a wait that is over is no key typed ahead
    decoder_.discard();
}

void PosixConsole::run_deadline(Millis now)
{
    if (!watcher_)
        return;
    const auto at = watcher_->deadline();
    if (!at || *at > now)
        return;
    if (watcher_->on_deadline(now))
        timed_out_ = true;  // given by next_key once the keys before it are taken
    send();
}

Key PosixConsole::next_key()
{
    send();
    for (;;) {
        const Millis now = line_now();
        decoder_.tick(now);
        if (auto k = decoder_.pop())
            return static_cast<Key>(*k);
        if (input_ended_)
            end_program(ended_why_);
        if (timed_out_) {
            timed_out_ = false;
            decoder_.push_scan(SCAN_TIMEOUT);  // into an empty queue: never dropped
            continue;
        }
        run_deadline(now);
        if (timed_out_)
            continue;
        local_.trim();  // the screen is out: the grid's upkeep costs the caller no time
        wait(timeout_from(line_now()), false);
    }
}

void PosixConsole::finish(EndReason why)
{
    if (ending_)
        return;
    ending_ = true;
    if (watcher_)
        watcher_->on_end(why);
    send();  // one attempt: a full line is not waited for
    terminal_restore();
}

void PosixConsole::end_by_signal(int sig)
{
    finish(sig == SIGHUP ? EndReason::hang_up : EndReason::signal);
    terminal_end_by_signal(sig);
}

void PosixConsole::end_program(EndReason why)
{
    finish(why);
    std::exit(0);
}
