// The POSIX shell of the caller's line: poll, read, write, termios, signals and the wake pipe.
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

#include "console/line_key_wait.h"
#include "console/terminal.h"
#include "content/reader_constants.h"

namespace {

// Bytes read from the line at once; what a wait reads beyond one key is typed ahead.
constexpr std::size_t read_chunk = 4096;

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

PosixConsole::PosixConsole(const LineSetup& setup) : setup_(setup), engine_(prepare()) {}

LineEngineSetup PosixConsole::prepare()
{
    int wake[2];
    if (::pipe2(wake, O_NONBLOCK | O_CLOEXEC) == 0) {
        wake_read_ = wake[0];
        wake_write_ = wake[1];
    }
    terminal_install_signals(wake_write_);
    LineEngineSetup engine;
    engine.telnet = line_speaks_telnet(setup_);
    engine.telnet_on_iac = setup_.telnet == TelnetMode::automatic && !engine.telnet;
    const bool out_tty = isatty(setup_.out_fd);
    const auto decided = charset_rule_first(setup_.charset, setup_.board,
                                            {out_tty, std::getenv("LC_ALL"), std::getenv("LC_CTYPE"),
                                             std::getenv("LANG"), std::getenv("TERM")});
    if (decided) {
        engine.charset = decided->charset;
        engine.chosen_by = decided->by;
    } else {
        engine.ask_charset = out_tty || engine.telnet;  // a plain pipe has nobody to answer
    }
    terminal_enter_raw(setup_.in_fd, setup_.out_fd);
    out_ = fd_write_end(setup_.out_fd);
    if (out_tty && setup_.out_fd == STDOUT_FILENO) {
        tty_fd_ = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (tty_fd_ >= 0 && is_controlling_terminal(setup_.out_fd)) {
            local_.attach_terminal(tty_fd_, engine.charset);
            engine.mirror = &local_;
            local_display_ = true;
        }
    }
    return engine;
}

WindowSize PosixConsole::window_size() const
{
    if (const auto telnet = engine_.telnet_window(); telnet && (telnet->columns || telnet->rows || !isatty(setup_.in_fd)))
        return *telnet;
    winsize ws{};
    for (int fd : {setup_.out_fd, setup_.in_fd})
        if (ioctl(fd, TIOCGWINSZ, &ws) == 0)
            return WindowSize{ws.ws_col, ws.ws_row};
    return {};
}

void PosixConsole::act(const LineAnswer& answer)
{
    if (answer.end)
        end_program(*answer.end);
}

void PosixConsole::send(bool wait_when_full)
{
    for (;;) {
        const std::string_view out = engine_.pending();
        if (out.empty())
            return;
        const ssize_t n = fd_write_some(out_, out);
        if (n > 0) {
            engine_.wrote(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN && wait_when_full) {
            // Input is read meanwhile (its end ends the program), and the time
            // and idle limits still hold for a caller who reads nothing.
            wait(engine_.line_full(), true);
            act(engine_.send_due(line_now()));
        } else {
            engine_.drop_pending();  // a failed line, or a full one nobody waits for: the rest is dropped
            return;
        }
    }
}

void PosixConsole::wait(std::optional<Millis> wake_at, bool want_write)
{
    int timeout_ms = -1;
    if (wake_at)
        timeout_ms = static_cast<int>(std::clamp<Millis>(*wake_at - line_now(), 0, 24 * 60 * 60 * 1000));
    std::array<pollfd, 3> p{{{setup_.in_fd, POLLIN, 0}, {wake_read_, POLLIN, 0}, {out_.original, POLLOUT, 0}}};
    const nfds_t count = want_write ? 3 : 2;
    terminal_defer_signals(true);
    const int ready = ::poll(p.data(), count, timeout_ms);
    terminal_defer_signals(false);
    if (ready <= 0)
        return;  // timed out, or a signal: the caller looks again
    if (p[1].revents & POLLIN)
        take_wakes();
    if (p[0].revents & POLLNVAL)
        act(engine_.input_ended(false));
    else if (p[0].revents & (POLLIN | POLLHUP | POLLERR))
        read_input(read_chunk);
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
    if (n <= 0) {
        act(engine_.input_ended(n < 0));  // EIO on a hung-up terminal, a reset socket
        return Read::gone;
    }
    act(engine_.received({buf.data(), static_cast<std::size_t>(n)}, limit, line_now()));
    return Read::some;
}

void PosixConsole::take_wakes()
{
    unsigned char buf[64];
    ssize_t n;
    while ((n = ::read(wake_read_, buf, sizeof buf)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            if (buf[i] == terminal_wake_resize) {
                engine_.window_changed(window_size());
            } else {
                finish(engine_.signalled(buf[i] == SIGHUP ? LineSignal::hang_up : LineSignal::terminate));
                terminal_end_by_signal(buf[i]);
            }
        }
    }
}

void PosixConsole::discard(Discard what)
{
    send();
    if (engine_.discard_begin(what)) {
        // Reads what is waiting now, and no more: under a flood the next key comes after it.
        int waiting = 0;
        if (ioctl(setup_.in_fd, FIONREAD, &waiting) != 0) {
            pollfd p{setup_.in_fd, POLLIN, 0};
            waiting = ::poll(&p, 1, 0) > 0 ? static_cast<int>(read_chunk) : 0;
        }
        auto left = static_cast<std::size_t>(std::max(waiting, 0));
        while (left > 0) {
            const std::size_t want = std::min(left, read_chunk);
            const Read r = read_input(want);
            send();  // answers to the caller's negotiation go out at once
            if (r != Read::some || engine_.drained())
                break;  // the end of input ends the program at the next wait; a short read: another could block
            left -= want;
        }
    }
    engine_.discard_end();
}

void PosixConsole::await_start_answers()
{
    for (;;) {
        send();
        const auto until = engine_.start_wait(line_now());
        if (!until)
            break;
        wait(until, false);
    }
    if (local_display_)
        local_.attach_terminal(tty_fd_, engine_.charset());  // the help box is drawn in the set chosen
}

Key PosixConsole::next_key()
{
    return line_key_wait(
        engine_, local_, [this] { send(); }, [this](const LineAnswer& answer) { act(answer); },
        [this](std::optional<Millis> wake_at) { wait(wake_at, false); });
}

void PosixConsole::hide_cursor()
{
    engine_.control(cursor_hide);
    cursor_hidden_ = true;
    terminal_cursor_hidden(out_.fd, out_.socket);
}

void PosixConsole::finish(EndReason why)
{
    if (LineWatcher* watcher = engine_.watcher())
        watcher->on_end(why);
    if (cursor_hidden_) {
        engine_.control(cursor_show);  // after whatever is still queued
        terminal_cursor_shown();
    }
    send(false);  // nobody waits for a full line at the end
    terminal_restore();
}

void PosixConsole::end_program(EndReason why)
{
    finish(why);
    std::exit(0);
}
