/*
 * Starts the built reader by fork and exec, over pipes, on a pseudo-terminal or on descriptors
 * from the caller, then follows it through a pidfd and /proc. The factories prepare the exec
 * arguments before forking and return a Child that owns the process and the test's descriptors.
 * Its waits poll in short steps, and several drain output into output_ meanwhile so the child does
 * not stall on a full line. read_mark_ links wait_for_key_wait and wait_for_read: a success moves
 * it on, so the next must see a later read. wait_exit reaps the child and sets exited_, after
 * which the destructor no longer kills it.
 */
#include "tests/e2e/child_process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

#include "tests/e2e/child_start.h"

#ifndef QUILLPOST_BIN
#error "QUILLPOST_BIN must name the built reader"
#endif

namespace e2e {

namespace {

// The test process never dies of a write to a child that has gone.
const bool sigpipe_ignored = [] {
    // Such a write then returns EPIPE, which write_all throws as an exception. Ignored signals
    // stay ignored across exec, so child_reset_signals restores the default in the child.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}();

// The built reader's argv: its path, then args.
std::vector<std::string> reader_argv(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{QUILLPOST_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

}  // namespace

double ms_between(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

std::vector<std::string> child_environment(std::vector<std::string> vars)
{
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* v = std::getenv(name))
            vars.push_back(std::string(name) + "=" + v);
    return vars;
}

Child Child::over_pipes(const std::vector<std::string>& args, Stdout out, std::string_view typed_ahead)
{
    // Built before the fork, because allocating in the child could hang on a lock that another
    // thread held at that moment.
    ExecArgs exec(reader_argv(args), child_environment({"LANG=C", "TERM=xterm"}));
    // Close-on-exec keeps the test's ends out of this and later children; dup2 clears the flag on
    // its copies. A stray copy of in[1] would keep the child from seeing end of input after
    // close_input.
    int in[2];
    if (::pipe2(in, O_CLOEXEC) != 0)
        fail("pipe2");
    // Nothing reads this blocking pipe yet, so typed_ahead must fit its buffer or the write never
    // returns.
    write_all(in[1], typed_ahead);
    int out_pipe[2] = {-1, -1};
    int child_out = -1;
    if (out == Stdout::dev_full) {
        // Opens normally, but a write to it fails with ENOSPC, as on a full disk.
        child_out = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        if (child_out < 0)
            fail("open /dev/full");
    } else {
        if (::pipe2(out_pipe, O_CLOEXEC) != 0)
            fail("pipe2");
        child_out = out_pipe[1];
        if (out == Stdout::closed_pipe) {
            ::close(out_pipe[0]);  // no reader: every write fails with EPIPE
            out_pipe[0] = -1;
        }
    }
    const pid_t pid = ::fork();
    if (pid < 0)
        fail("fork");
    if (pid == 0) {
        // A new session has no controlling terminal, so the reader cannot reach the tests' own
        // through /dev/tty.
        setsid();
        dup2(in[0], STDIN_FILENO);
        dup2(child_out, STDOUT_FILENO);
        child_exec(exec);
    }
    ::close(in[0]);
    ::close(child_out);
    Child c;
    c.pid_ = pid;
    c.pidfd_ = pidfd_for(pid);
    c.in_fd_ = in[1];
    // Still -1 for closed_pipe and dev_full: drain then does nothing and take_output returns an
    // empty string.
    c.out_fd_ = out_pipe[0];
    if (c.out_fd_ >= 0)
        set_nonblocking(c.out_fd_);
    return c;
}

Child Child::on_pty(const std::vector<std::string>& args, const std::vector<std::string>& env, const termios* initial,
                    PtyRole role)
{
    ExecArgs exec(reader_argv(args), child_environment(env));
    std::string name;
    const int master = pty_open(80, 25, name);
    // The test holds the slave open too, so the master reports no hang-up when the child exits,
    // and settings and late output stay readable. O_NOCTTY keeps it from becoming the test's own
    // controlling terminal.
    const int slave = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0)
        fail("open pty slave");
    if (initial && ::tcsetattr(slave, TCSANOW, initial) != 0)
        fail("tcsetattr");
    const pid_t pid = ::fork();
    if (pid < 0)
        fail("fork");
    if (pid == 0)
        child_exec_on_pty(name, exec, role == PtyRole::controlling);
    Child c;
    c.pid_ = pid;
    c.pidfd_ = pidfd_for(pid);
    c.in_fd_ = master;
    c.out_fd_ = master;
    c.slave_fd_ = slave;
    set_nonblocking(master);
    return c;
}

Child Child::with_descriptors(const std::vector<std::string>& args, const std::vector<std::string>& env,
                              const int (&child_fds)[3], int keys_fd, int output_fd)
{
    ExecArgs exec(reader_argv(args), child_environment(env));
    const pid_t pid = ::fork();
    if (pid < 0)
        fail("fork");
    if (pid == 0) {
        setsid();
        // With child_fds {5, 0, 5}, copying 5 straight onto 0 would destroy the 0 that descriptor
        // 1 still needs. Copies numbered 10 or higher cannot be hit.
        int high[3];
        for (int i = 0; i < 3; ++i)  // out of the way first, so that no copy overwrites another
            high[i] = child_fds[i] >= 0 ? fcntl(child_fds[i], F_DUPFD_CLOEXEC, 10) : -1;
        for (int i = 0; i < 3; ++i) {
            if (high[i] >= 0)
                dup2(high[i], i);
            else
                close(i);
        }
        for (int i = 0; i < 3; ++i)  // a terminal among them becomes the controlling one, as a door's is
            if (high[i] >= 0 && isatty(i) && ioctl(i, TIOCSCTTY, 0) == 0)
                break;
        child_exec(exec);
    }
    Child c;
    c.pid_ = pid;
    c.pidfd_ = pidfd_for(pid);
    // Both may be one socket: close_input then shuts down just its writing side, and the
    // destructor closes it once.
    c.in_fd_ = keys_fd;
    c.out_fd_ = output_fd;
    if (c.out_fd_ >= 0)
        set_nonblocking(c.out_fd_);
    return c;
}

// The source keeps -1 descriptors and exited_ true, so its destructor neither kills the child nor
// closes what now belongs here.
Child::Child(Child&& o) noexcept
    : pid_(std::exchange(o.pid_, -1)), pidfd_(std::exchange(o.pidfd_, -1)), in_fd_(std::exchange(o.in_fd_, -1)),
      out_fd_(std::exchange(o.out_fd_, -1)), slave_fd_(std::exchange(o.slave_fd_, -1)),
      exited_(std::exchange(o.exited_, true)), output_held_(o.output_held_), read_mark_(o.read_mark_), sync_serial_(o.sync_serial_),
      output_(std::move(o.output_))
{
}

Child::~Child()
{
    // Once wait_exit has reaped the child, its pid may belong to another process and must not be
    // signalled.
    if (pid_ > 0 && !exited_) {
        ::kill(pid_, SIGKILL);
        int status;
        ::waitpid(pid_, &status, 0);
    }
    for (int fd : {pidfd_, in_fd_, slave_fd_})
        if (fd >= 0)
            ::close(fd);
    if (out_fd_ >= 0 && out_fd_ != in_fd_)
        ::close(out_fd_);
}

void Child::drain()
{
    if (out_fd_ >= 0 && !output_held_)
        read_available(out_fd_, output_);
}

bool Child::output_ready(int timeout_ms)
{
    // The pidfd cuts the wait short when the child ends, but the result speaks of output alone.
    // poll skips a negative out_fd_, which leaves a plain pause.
    pollfd p[2] = {{out_fd_, POLLIN, 0}, {pidfd_, POLLIN, 0}};
    const int n = ::poll(p, 2, timeout_ms);
    return n > 0 && (p[0].revents & POLLIN);
}

long Child::io_counter(std::string_view name) const
{
    return proc_io_counter(pid_, name);
}

long Child::status_kb(std::string_view field) const
{
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    // The colon check makes the name match whole: "Vm" does not find "VmRSS:". From "VmHWM:   5120
    // kB" atol skips the blanks, stops at the unit and gives 5120.
    while (std::getline(in, line))
        if (line.size() > field.size() && line.compare(0, field.size(), field) == 0 && line[field.size()] == ':')
            return std::atol(line.c_str() + field.size() + 1);
    return -1;
}

std::string Child::syscall_line() const
{
    return proc_syscall_line(pid_);
}

bool Child::wait_for_key_wait(milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Drained first in each round: a child blocked on a full pipe or terminal would never get
        // as far as waiting for a key.
        drain();
        pollfd p{pidfd_, POLLIN, 0};
        if (exited_ || ::poll(&p, 1, 0) > 0)
            return false;
        if (key_wait_seen(pid_, read_mark_))
            return true;
        if (Clock::now() > deadline)
            return false;
        output_ready(1);
    }
}

bool Child::wait_for_read(milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    long reads;
    // An unreadable counter is -1, never above read_mark_, so it ends in a timeout. Before any
    // wait was seen the mark is -1 and a readable count passes at once; with the mark at 7, the
    // count must reach 8.
    while ((reads = io_counter("syscr")) <= read_mark_) {
        drain();
        if (Clock::now() > deadline)
            return false;
        output_ready(1);
    }
    read_mark_ = reads;  // the next wait seen must follow a later read
    return true;
}

namespace {

// Whether the child is in poll or ppoll with a descriptor that waits for POLLOUT.
bool in_write_wait(pid_t pid, const std::string& line)
{
    // The line holds a decimal call number, then hex arguments: "7 0x7ffd1000 0x2 0xffffffff"
    // gives call 7, the array's address and 2 entries. "running" fails to parse, so a child that
    // is not blocked gives false.
    std::istringstream in(line);
    long nr = -1;
    std::uint64_t fds = 0, count = 0;
    if (!(in >> nr >> std::hex >> fds >> count))
        return false;
#ifdef SYS_poll
    if (nr != SYS_poll && nr != SYS_ppoll)
        return false;
#else
    if (nr != SYS_ppoll)
        return false;
#endif
    if (count == 0 || count > 16)
        return false;
    std::vector<pollfd> p(count);
    // The address is valid in the child's memory alone, so the pollfd array is fetched through
    // /proc/PID/mem at that offset.
    const std::string mem = "/proc/" + std::to_string(pid) + "/mem";
    const int fd = ::open(mem.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const auto want = static_cast<ssize_t>(count * sizeof(pollfd));
    const bool read_all = ::pread(fd, p.data(), static_cast<std::size_t>(want), static_cast<off_t>(fds)) == want;
    ::close(fd);
    return read_all && std::any_of(p.begin(), p.end(), [](const pollfd& x) { return (x.events & POLLOUT) != 0; });
}

}  // namespace

bool Child::waiting_to_write() const
{
    return in_write_wait(pid_, syscall_line());
}

bool Child::wait_for_write_wait(milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    // No drain here: reading the output would make room and end the very wait this looks for.
    while (!waiting_to_write()) {
        pollfd p{pidfd_, POLLIN, 0};
        if (exited_ || ::poll(&p, 1, 0) > 0 || Clock::now() > deadline)
            return false;
        output_ready(1);
    }
    return true;
}

bool Child::wait_for_state(char state, milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The program name may itself contain ')' or blanks, so the last ')' ends it: in "42 (a)
        // b) T 1" the state T stands two places after it.
        const std::size_t paren = all.rfind(')');
        if (paren != std::string::npos && paren + 2 < all.size() && all[paren + 2] == state)
            return true;
        if (Clock::now() > deadline)
            return false;
        // An ended child is not treated as a failure, since until reaped it shows state Z, which a
        // caller may be waiting for.
        pollfd p{pidfd_, POLLIN, 0};
        ::poll(&p, 1, 1);
    }
}

void Child::resize(int columns, int rows)
{
    pty_resize(in_fd_, columns, rows);
}

void Child::send(std::string_view keys)
{
    write_all(in_fd_, keys);
}

std::string Child::take_output()
{
    if (slave_fd_ >= 0) {
        // Written through the terminal behind everything the child wrote, so its
        // arrival at the master means the child's bytes have all arrived.
        const std::string mark = "\x1b_qp-sync-" + std::to_string(++sync_serial_) + "\x1b\\";
        write_all(slave_fd_, mark);
        const auto deadline = Clock::now() + ready_timeout;
        std::size_t at;
        // Needs output that is not held: otherwise drain reads nothing, the mark is not found and
        // this throws after ready_timeout.
        for (;;) {
            drain();
            at = output_.find(mark);
            if (at != std::string::npos)
                break;
            if (Clock::now() > deadline)
                throw std::runtime_error("terminal output never caught up with the sync mark");
            output_ready(10);
        }
        // Only the mark goes. Bytes the child wrote behind it stay: "ab", mark, "c" becomes "abc".
        output_.erase(at, mark.size());
    } else {
        drain();
    }
    return std::exchange(output_, {});
}

bool Child::read_until_suffix(std::string_view suffix, milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        drain();
        if (output_.size() >= suffix.size() && output_.compare(output_.size() - suffix.size(), suffix.size(), suffix) == 0)
            return true;
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{out_fd_, POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(left));
    }
}

void Child::close_input()
{
    if (in_fd_ < 0)
        return;
    if (in_fd_ == out_fd_ && slave_fd_ < 0) {
        ::shutdown(in_fd_, SHUT_WR);  // a socket: its output is still read
        return;
    }
    if (slave_fd_ >= 0) {
        drain();
        ::close(slave_fd_);  // a hung-up terminal is of no more use to the test
        // out_fd_ is the same master that is closed below, so both are reset lest later polls or
        // reads use a dead number.
        slave_fd_ = -1;
        out_fd_ = -1;
    }
    ::close(in_fd_);
    in_fd_ = -1;
}

std::optional<ExitInfo> Child::wait_exit(milliseconds timeout, Clock::time_point since)
{
    // Counted from since, not from the call: with a timeout of 500 ms and since 200 ms ago, 300 ms
    // remain.
    const auto deadline = since + timeout;
    for (;;) {
        pollfd p[2] = {{pidfd_, POLLIN, 0}, {out_fd_, POLLIN, 0}};
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
        const bool watch_output = out_fd_ >= 0 && !output_held_;  // held output stays ready: not waited on
        // A passed deadline still polls once with 0, so a child that has already ended is reported
        // rather than timed out.
        const int n = ::poll(p, watch_output ? 2 : 1, static_cast<int>(std::max<long long>(0, left)));
        // The exit is checked before the output, so unread bytes cannot delay noticing it; the
        // drain after wait4 collects them.
        if (n > 0 && (p[0].revents & POLLIN))
            break;
        if (n > 0) {
            drain();
            continue;
        }
        if (left <= 0)
            return std::nullopt;
    }
    const auto ended = Clock::now();
    ExitInfo info;
    rusage ru{};
    // Reaps the child and gives the usage of this one process, not a sum over all children.
    if (::wait4(pid_, &info.status, 0, &ru) != pid_)
        fail("wait4");
    exited_ = true;
    info.ms_to_exit = ms_between(since, ended);
    info.cpu_ms = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000.0 +
                  static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1000.0;
    info.max_rss_kb = ru.ru_maxrss;
    drain();
    return info;
}

termios fresh_terminal_settings()
{
    std::string name;
    const int master = pty_open(80, 25, name);
    const int slave = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t{};
    if (slave < 0 || ::tcgetattr(slave, &t) != 0)
        fail("pty settings");
    ::close(slave);
    ::close(master);
    return t;
}

bool same_settings(const termios& a, const termios& b)
{
    // Compared field by field because a memcmp would also look at any padding in the struct.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           a.c_line == b.c_line && std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc)) &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

std::string describe_settings(const termios& t)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, "iflag=%#x oflag=%#x cflag=%#x lflag=%#x line=%d cc=", t.c_iflag, t.c_oflag,
                  t.c_cflag, t.c_lflag, t.c_line);
    std::string s = buf;
    for (cc_t c : t.c_cc) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        s += buf;
    }
    return s;
}

}  // namespace e2e
