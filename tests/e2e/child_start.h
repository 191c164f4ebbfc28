#pragma once
// What every harness starts a child with: argv and envp built before fork, the
// child's signals, its pidfd, a pseudo-terminal, writes that wait for room, and
// the /proc figures that show what the child is doing.

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace e2e {

// Throws, naming what failed and errno's reason.
[[noreturn]] void fail(const char* what);

// argv (argv[0] a path) and envp as execve takes them; built before fork.
struct ExecArgs {
    ExecArgs(const std::vector<std::string>& args, const std::vector<std::string>& env);
    ExecArgs(const ExecArgs&) = delete;
    ExecArgs& operator=(const ExecArgs&) = delete;
    std::vector<std::string> storage;
    std::vector<char*> argv, envp;
};

// In the child, after fork: default signal handling, nothing blocked, as a
// board's door would start. Only async-signal-safe calls.
void child_reset_signals();
// In the child, after fork: child_reset_signals, then exec.
[[noreturn]] void child_exec(const ExecArgs& exec);
// In the child, after fork: a new session with the pseudo-terminal at pty_name as
// descriptors 0, 1 and 2, its controlling terminal if controlling (else it has none), then exec.
[[noreturn]] void child_exec_on_pty(const std::string& pty_name, const ExecArgs& exec, bool controlling = true);

int pidfd_for(pid_t pid);
// A new pseudo-terminal of columns x rows: its master (close-on-exec); pty_name gets the other end's path.
int pty_open(int columns, int rows, std::string& pty_name);
// Gives a pseudo-terminal a new size; the kernel sends SIGWINCH to its foreground group.
void pty_resize(int master, int columns, int rows);
void set_nonblocking(int fd);
// Appends what a non-blocking descriptor has to give now, without waiting.
void read_available(int fd, std::string& out);
// Writes all of bytes, waiting while the descriptor is full.
void write_all(int fd, std::string_view bytes);

// A counter from /proc/PID/io (syscr, syscw, rchar, ...); -1 if unreadable.
long proc_io_counter(pid_t pid, std::string_view name);
// Whether a /proc/PID/syscall line shows a wait for a key: for input, with no time
// limit or one longer than any key sequence is waited for (an idle or time limit).
bool is_key_wait(const std::string& syscall_line);
// The first line of /proc/PID/syscall.
std::string proc_syscall_line(pid_t pid);
// Whether pid has read since read_mark (its syscr count) and now sits in a wait
// for a key (see is_key_wait); if so, read_mark moves on to its reads now.
bool key_wait_seen(pid_t pid, long& read_mark);

}  // namespace e2e
