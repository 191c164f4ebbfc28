/*
 * Supplies the steps between fork and exec, the pseudo-terminal calls and the /proc readers that
 * Child is built on. ExecArgs is filled before the fork; in the child, child_exec resets signals
 * and replaces the process, with child_exec_on_pty first attaching the terminal. Failures there
 * leave through _exit, while the parent's helpers throw through fail. key_wait_seen combines the
 * read counter with the current system call to tell whether the child waits for a key after a
 * fresh read.
 */
#include "tests/e2e/child_start.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <cstdint>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>


namespace e2e {

// Call it directly after the failing call, before anything else can change errno.
void fail(const char* what)
{
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

ExecArgs::ExecArgs(const std::vector<std::string>& args, const std::vector<std::string>& env)
{
    // storage must be complete before pointers are taken, since growing it moves the strings. With
    // 2 args and 1 variable, argv gets entries 0 and 1, envp gets entry 2, and both end in a null.
    storage = args;
    storage.insert(storage.end(), env.begin(), env.end());
    for (std::size_t i = 0; i < args.size(); ++i)
        argv.push_back(storage[i].data());
    argv.push_back(nullptr);
    for (std::size_t i = args.size(); i < storage.size(); ++i)
        envp.push_back(storage[i].data());
    envp.push_back(nullptr);
}

void child_reset_signals()
{
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGTTOU, SIGTTIN, SIGCHLD})
        signal(sig, SIG_DFL);
    // The signal mask survives exec as well, so a signal blocked in the test would stay blocked in
    // the reader.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

void child_exec(const ExecArgs& exec)
{
    child_reset_signals();
    execve(exec.argv[0], exec.argv.data(), exec.envp.data());
    // Reached only if execve failed. _exit skips the exit handlers and stdio buffers copied from
    // the test process.
    _exit(127);
}

void child_exec_on_pty(const std::string& pty_name, const ExecArgs& exec, bool controlling)
{
    setsid();
    // The first terminal a session leader opens is its own, unless O_NOCTTY says no.
    const int fd = open(pty_name.c_str(), controlling ? O_RDWR : O_RDWR | O_NOCTTY);
    // 126 tells a terminal that would not open from the 127 of a failed exec.
    if (fd < 0)
        _exit(126);
    dup2(fd, STDIN_FILENO);
    dup2(fd, STDOUT_FILENO);
    dup2(fd, STDERR_FILENO);
    // If fd is itself 0, 1 or 2, closing it would take away a standard stream.
    if (fd > STDERR_FILENO)
        close(fd);
    child_exec(exec);
}

int pidfd_for(pid_t pid)
{
    // A pidfd keeps naming this process even if the pid is reused, and polls readable once it
    // ends.
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd < 0)
        fail("pidfd_open");
    return static_cast<int>(fd);
}

int pty_open(int columns, int rows, std::string& pty_name)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        fail("posix_openpt");
    pty_name = ::ptsname(master);
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    ::ioctl(master, TIOCSWINSZ, &ws);
    return master;
}

void pty_resize(int master, int columns, int rows)
{
    // When the size changes, the kernel sends SIGWINCH to the terminal's foreground process group.
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    ::ioctl(master, TIOCSWINSZ, &ws);
}

void set_nonblocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
        fail("fcntl");
}

void read_available(int fd, std::string& out)
{
    char buf[8192];
    for (;;) {
        // fd must be non-blocking, or the loop would hang here once the available bytes are read.
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0)
            out.append(buf, static_cast<std::size_t>(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return;  // EAGAIN, end of output, or EIO from a terminal nobody holds
    }
}

void write_all(int fd, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else {
            fail("write to child");
        }
    }
}

long proc_io_counter(pid_t pid, std::string_view name)
{
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long value = 0;
    while (io >> key >> value)
        if (key.size() == name.size() + 1 && key.compare(0, name.size(), name) == 0 && key.back() == ':')
            return value;
    return -1;
}

std::string proc_syscall_line(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    std::string line;
    std::getline(in, line);
    return line;
}

bool is_key_wait(const std::string& line)
{
    std::istringstream in(line);
    long nr = -1;
    if (!(in >> nr))
        return false;  // "running"
    // A child blocked outside a system call shows -1 and fewer values, which ends in the default
    // case.
    std::uint64_t a[6] = {};
    for (auto& arg : a)
        in >> std::hex >> arg;
    // The kernel prints whole registers, so an int timeout of -1 may appear as 0xffffffff; its low
    // 32 bits read as signed give -1 again.
    const auto as_int = [](std::uint64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); };
    // A timeout longer than any key sequence waits for is a limit of the visit's (idle, time left).
    const auto key_wait = [](std::int32_t timeout_ms) { return timeout_ms < 0 || timeout_ms > 2000; };
    // read counts on descriptor 0 alone. ppoll and the select calls take a pointer to the timeout,
    // null meaning no limit; the others take milliseconds, where -1 and 2001 count as a key wait
    // but 0 and 2000 do not.
    switch (nr) {
    case SYS_read: return a[0] == 0;
#ifdef SYS_poll
    case SYS_poll: return key_wait(as_int(a[2]));
#endif
    case SYS_ppoll: return a[2] == 0;
#ifdef SYS_select
    case SYS_select: return a[4] == 0;
#endif
    case SYS_pselect6: return a[4] == 0;
#ifdef SYS_epoll_wait
    case SYS_epoll_wait: return key_wait(as_int(a[3]));
#endif
    case SYS_epoll_pwait: return key_wait(as_int(a[3]));
    default: return false;
    }
}

bool key_wait_seen(pid_t pid, long& read_mark)
{
    // The read count first: a wait seen after a read is the one that follows it.
    const long reads = proc_io_counter(pid, "syscr");
    if (reads <= read_mark || !is_key_wait(proc_syscall_line(pid)))
        return false;
    // Counted again because the child may have read once more before it blocked: if 8 became 9
    // meanwhile, a mark of 8 would let the same wait pass twice.
    read_mark = proc_io_counter(pid, "syscr");
    return true;
}

}  // namespace e2e
