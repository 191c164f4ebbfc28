#include "console/posix_console.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "console/fd_write.h"
#include "console/terminal.h"

namespace {

Millis now_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Whether standard output is this process's controlling terminal (the local display).
bool output_is_controlling_terminal()
{
    const pid_t session = getsid(0);
    return session >= 0 && tcgetsid(STDOUT_FILENO) == session;
}

}  // namespace

PosixConsole::PosixConsole()
{
    terminal_install_signals();
    decode_keys_ = isatty(STDIN_FILENO);
    const bool out_tty = isatty(STDOUT_FILENO);
    charset_ = charset_choose({out_tty, std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"),
                               std::getenv("TERM")});
    terminal_enter_raw(STDIN_FILENO, STDOUT_FILENO);
    if (out_tty) {
        tty_fd_ = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (tty_fd_ >= 0 && output_is_controlling_terminal()) {
            mirror_ = true;
            local_.attach_terminal(tty_fd_, charset_);
        }
    }
    pending_.reserve(16 * 1024);
}

PosixConsole::~PosixConsole()
{
    send();
    terminal_restore();
    if (tty_fd_ >= 0)
        ::close(tty_fd_);
}

void PosixConsole::output(std::string_view bytes)
{
    if (mirror_)
        local_.mirror(bytes);
    output_encode(bytes, charset_, pending_);
}

void PosixConsole::send()
{
    fd_write_all(STDOUT_FILENO, pending_);  // a failed write drops the bytes, as any write failure
    pending_.clear();
}

bool PosixConsole::fill(int timeout_ms)
{
    pollfd p{STDIN_FILENO, POLLIN, 0};
    int ready;
    do
        ready = ::poll(&p, 1, timeout_ms);
    while (ready < 0 && errno == EINTR);
    if (ready < 0)
        return false;
    if (ready == 0)
        return true;
    if (!(p.revents & (POLLIN | POLLHUP | POLLERR)))
        return !(p.revents & POLLNVAL);
    unsigned char buf[512];
    ssize_t n;
    do
        n = ::read(STDIN_FILENO, buf, sizeof buf);
    while (n < 0 && errno == EINTR);
    if (n < 0 && errno == EAGAIN)
        return true;
    if (n <= 0)
        return false;  // end of input, or a hung-up line (EIO)
    if (decode_keys_) {
        const Millis now = now_ms();
        for (ssize_t i = 0; i < n; ++i)
            decoder_.push(buf[i], now);
    } else {
        if (raw_next_ == raw_keys_.size()) {
            raw_keys_.clear();
            raw_next_ = 0;
        }
        raw_keys_.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
    }
    return true;
}

void PosixConsole::discard_keys()
{
    send();
    while (!input_ended_) {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR)))
            break;
        if (!fill(0)) {
            input_ended_ = true;  // the program ends at the next wait, after what it shows
            break;
        }
        decoder_.discard();  // nothing read here is a key pressed after the screen
    }
    decoder_.discard();
    raw_keys_.clear();
    raw_next_ = 0;
}

Key PosixConsole::next_key()
{
    send();
    for (;;) {
        if (decode_keys_) {
            decoder_.tick(now_ms());
            if (auto k = decoder_.pop())
                return static_cast<Key>(*k);
        } else if (raw_next_ < raw_keys_.size()) {
            return static_cast<Key>(raw_keys_[raw_next_++]);
        }
        if (input_ended_)
            end_program();
        int timeout = -1;
        if (decode_keys_)
            if (auto d = decoder_.deadline())
                timeout = static_cast<int>(std::max<Millis>(0, *d - now_ms()));
        if (!fill(timeout))
            input_ended_ = true;
    }
}

void PosixConsole::end_program()
{
    send();
    terminal_restore();
    std::exit(0);
}
