#include "console/terminal.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "console/same_file.h"
#include "content/reader_constants.h"

namespace {

// One undo: the settings a terminal had before we changed them, and ours.
struct TerminalUndo {
    int fd;
    termios before;
    termios ours;
};

// One undo for each of the line's two descriptors.
std::array<TerminalUndo, 2> undo_stack{};
volatile sig_atomic_t undo_count = 0;

// False when the stack is full: a change with no room for its undo is not made.
bool push_undo(int fd, const termios& before, const termios& ours)
{
    if (undo_count == static_cast<sig_atomic_t>(undo_stack.size()))
        return false;
    undo_stack[static_cast<std::size_t>(undo_count)] = {fd, before, ours};
    undo_count = undo_count + 1;
    return true;
}

bool same_terminal(int a, int b)
{
    struct stat sa {}, sb {};
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && same_file(sa, sb);
}

void make_raw_input(termios& t)
{
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN | ISIG);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

void make_raw_output(termios& t)
{
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
}

void change(int fd, bool input, bool output)
{
    termios before{};
    if (tcgetattr(fd, &before) != 0)
        return;
    termios ours = before;
    if (input)
        make_raw_input(ours);
    if (output)
        make_raw_output(ours);
    if (push_undo(fd, before, ours))
        tcsetattr(fd, TCSANOW, &ours);
}

// Re-applies our settings after the process was stopped and continued.
void terminal_reapply()
{
    for (int i = 0; i < undo_count; ++i)
        tcsetattr(undo_stack[static_cast<std::size_t>(i)].fd, TCSANOW, &undo_stack[static_cast<std::size_t>(i)].ours);
}

volatile sig_atomic_t defer_ending = 0;
int wake_pipe = -1;

// Where the cursor is hidden (-1: nowhere), and whether that is a socket.
volatile sig_atomic_t cursor_fd = -1;
volatile sig_atomic_t cursor_socket = 0;

// One attempt at a cursor sequence, never blocking; async-signal-safe.
void cursor_write(std::string_view sequence)
{
    const int fd = cursor_fd;
    if (fd < 0)
        return;
    const int saved = errno;
    [[maybe_unused]] const ssize_t n = cursor_socket ? send(fd, sequence.data(), sequence.size(), MSG_DONTWAIT | MSG_NOSIGNAL)
                                                     : write(fd, sequence.data(), sequence.size());
    errno = saved;
}

void wake(unsigned char what)
{
    if (wake_pipe >= 0) {
        const int saved = errno;
        [[maybe_unused]] const ssize_t n = write(wake_pipe, &what, 1);  // a full pipe already wakes the wait
        errno = saved;
    }
}

void on_ending_signal(int sig)
{
    if (defer_ending && wake_pipe >= 0) {
        wake(static_cast<unsigned char>(sig));
        return;
    }
    terminal_end_by_signal(sig);
}

void on_resize_signal(int)
{
    wake(terminal_wake_resize);
}

void on_stop(int)
{
    const int saved = errno;
    cursor_write(cursor_show);
    terminal_restore();
    signal(SIGTSTP, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(SIGTSTP);  // stops here; the kernel drops it in an orphaned group (a door's session)
    // Continued, or never stopped: the handler and raw mode come back either way.
    struct sigaction sa {};
    sa.sa_handler = on_stop;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &sa, nullptr);
    terminal_reapply();
    cursor_write(cursor_hide);
    errno = saved;
}

void on_continue(int)
{
    const int saved = errno;
    terminal_reapply();
    cursor_write(cursor_hide);
    errno = saved;
}

void install(int sig, void (*handler)(int))
{
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, nullptr);
}

}  // namespace

void terminal_enter_raw(int in_fd, int out_fd)
{
    const bool in_tty = in_fd >= 0 && isatty(in_fd);
    const bool out_tty = out_fd >= 0 && isatty(out_fd);
    if (in_tty && out_tty && same_terminal(in_fd, out_fd)) {
        change(in_fd, true, true);
        return;
    }
    if (in_tty)
        change(in_fd, true, false);
    if (out_tty)
        change(out_fd, false, true);
}

void terminal_restore()
{
    for (int i = undo_count - 1; i >= 0; --i) {
        const TerminalUndo& u = undo_stack[static_cast<std::size_t>(i)];
        tcsetattr(u.fd, TCSANOW, &u.before);  // EIO on a hung-up line is fine
    }
}

void terminal_install_signals(int wake_fd)
{
    wake_pipe = wake_fd;
    signal(SIGPIPE, SIG_IGN);
    for (int sig : {SIGHUP, SIGINT, SIGTERM, SIGQUIT})
        install(sig, on_ending_signal);
    install(SIGTSTP, on_stop);
    install(SIGCONT, on_continue);
    install(SIGWINCH, on_resize_signal);
    // A board may start its doors with signals blocked: the ones handled here must arrive.
    sigset_t handled;
    sigemptyset(&handled);
    for (int sig : {SIGHUP, SIGINT, SIGTERM, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH})
        sigaddset(&handled, sig);
    sigprocmask(SIG_UNBLOCK, &handled, nullptr);
}

void terminal_defer_signals(bool on)
{
    defer_ending = on ? 1 : 0;
}

void terminal_cursor_hidden(int fd, bool socket)
{
    cursor_socket = socket ? 1 : 0;
    cursor_fd = fd;
}

void terminal_cursor_shown()
{
    cursor_fd = -1;
}

void terminal_end_by_signal(int sig)
{
    cursor_write(cursor_show);
    terminal_restore();
    if (sig == SIGHUP)
        _exit(0);  // the caller has gone: a normal end for a door
    signal(sig, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
    _exit(128 + sig);
}
