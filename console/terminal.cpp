#include "console/terminal.h"

#include <array>
#include <csignal>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// One undo: the settings a terminal had before we changed them, and ours.
struct TerminalUndo {
    int fd;
    termios before;
    termios ours;
};

std::array<TerminalUndo, 2> undo_stack{};
volatile sig_atomic_t undo_count = 0;

void push_undo(int fd, const termios& before, const termios& ours)
{
    undo_stack[static_cast<std::size_t>(undo_count)] = {fd, before, ours};
    undo_count = undo_count + 1;
}

bool same_terminal(int a, int b)
{
    struct stat sa {}, sb {};
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev && sa.st_ino == sb.st_ino;
}

void make_raw_input(termios& t)
{
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

void make_raw_output(termios& t)
{
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
}

bool change(int fd, bool input, bool output)
{
    termios before{};
    if (tcgetattr(fd, &before) != 0)
        return false;
    termios ours = before;
    if (input)
        make_raw_input(ours);
    if (output)
        make_raw_output(ours);
    push_undo(fd, before, ours);
    tcsetattr(fd, TCSANOW, &ours);
    return true;
}

// Re-applies our settings after the process was stopped and continued.
void terminal_reapply()
{
    for (int i = 0; i < undo_count; ++i)
        tcsetattr(undo_stack[static_cast<std::size_t>(i)].fd, TCSANOW, &undo_stack[static_cast<std::size_t>(i)].ours);
}

void on_signal(int sig)
{
    terminal_restore();
    if (sig == SIGHUP)
        _exit(0);  // the caller has gone: a normal end for a door
    if (sig == SIGTSTP) {
        signal(SIGTSTP, SIG_DFL);
        raise(SIGTSTP);
        return;
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

void on_continue(int)
{
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTSTP, &sa, nullptr);
    terminal_reapply();
}

}  // namespace

bool terminal_enter_raw(int in_fd, int out_fd)
{
    const bool in_tty = in_fd >= 0 && isatty(in_fd);
    const bool out_tty = out_fd >= 0 && isatty(out_fd);
    if (in_tty && out_tty && same_terminal(in_fd, out_fd))
        return change(in_fd, true, true);
    bool any = false;
    if (in_tty)
        any |= change(in_fd, true, false);
    if (out_tty)
        any |= change(out_fd, false, true);
    return any;
}

void terminal_restore()
{
    for (int i = undo_count - 1; i >= 0; --i) {
        const TerminalUndo& u = undo_stack[static_cast<std::size_t>(i)];
        tcsetattr(u.fd, TCSANOW, &u.before);  // EIO on a hung-up line is fine
    }
}

void terminal_install_signals()
{
    signal(SIGPIPE, SIG_IGN);
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGHUP, SIGINT, SIGTERM, SIGQUIT, SIGTSTP})
        sigaction(sig, &sa, nullptr);
    struct sigaction cont {};
    cont.sa_handler = on_continue;
    sigemptyset(&cont.sa_mask);
    sigaction(SIGCONT, &cont, nullptr);
}
