#pragma once
// Runs the built reader as a child over pipes or on a pseudo-terminal of its
// own, sends keys only once it is blocked waiting for one, and collects its output.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <termios.h>
#include <vector>

namespace e2e {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Long enough for a sanitizer build on a busy machine; only failures wait this long.
inline constexpr milliseconds ready_timeout{10000};

// Whether a pseudo-terminal the child runs on is its controlling terminal (a local display) or only its line.
enum class PtyRole { controlling, line_only };

// Where the child's standard output goes when it runs over pipes.
enum class Stdout { pipe, closed_pipe, dev_full };

struct ExitInfo {
    int status = 0;        // as wait4 gives it
    double cpu_ms = 0;     // user and system time over the child's whole life
    long max_rss_kb = 0;   // peak resident memory
    double ms_to_exit = 0; // from the moment given to wait_exit
};

// The environment a child gets: these variables, plus the sanitizers' options if set.
std::vector<std::string> child_environment(std::vector<std::string> vars);

class Child {
public:
    // Standard input and output are pipes; the child has no controlling terminal.
    // typed_ahead is in the input pipe before the program starts.
    static Child over_pipes(const std::vector<std::string>& args, Stdout out = Stdout::pipe,
                            std::string_view typed_ahead = {});
    // Standard input, output and error are a new pseudo-terminal (80 x 25), the
    // child's controlling terminal unless told otherwise. initial, if given, is set on it first.
    static Child on_pty(const std::vector<std::string>& args, const std::vector<std::string>& env,
                        const termios* initial = nullptr, PtyRole role = PtyRole::controlling);

    // The child's descriptors 0, 1 and 2 are copies of child_fds (-1: closed in
    // the child); the test keeps keys_fd (send writes there) and output_fd (read
    // as output), -1 for none, and the Child closes them in the end.
    static Child with_descriptors(const std::vector<std::string>& args, const std::vector<std::string>& env,
                                  const int (&child_fds)[3], int keys_fd, int output_fd);

    Child(Child&& other) noexcept;
    Child& operator=(Child&&) = delete;
    Child(const Child&) = delete;
    ~Child();  // kills the child if it still runs

    pid_t pid() const { return pid_; }
    bool on_terminal() const { return slave_fd_ >= 0; }
    // The test's own descriptor of the child's terminal (settings, sync marks).
    int terminal_fd() const { return slave_fd_; }

    // Waits until the child has read since the last wait seen and is blocked in
    // an untimed wait for input. False on timeout or if the child ended.
    bool wait_for_key_wait(milliseconds timeout = ready_timeout);
    // Waits until the child has read since the last wait seen, whatever it does next;
    // a wait seen after it must follow a later read.
    bool wait_for_read(milliseconds timeout = ready_timeout);
    // From now on the child's output is left unread, so its line fills up.
    void hold_output() { output_held_ = true; }
    // Whether the child is blocked in a poll that waits for room to write; and waiting for it.
    bool waiting_to_write() const;
    bool wait_for_write_wait(milliseconds timeout = ready_timeout);
    // Waits until /proc/PID/stat shows this state letter (T: stopped).
    bool wait_for_state(char state, milliseconds timeout = ready_timeout);
    // Writes keys to the child's input (the pipe, or the terminal's master).
    void send(std::string_view keys);
    // Gives the child's terminal a new size (on_pty only).
    void resize(int columns, int rows);
    // All output since the last take. Call it while the child waits or after it
    // ended: on a terminal a mark written behind the output shows when all has come.
    std::string take_output();
    // Reads until the output since the last take ends with suffix; false on timeout.
    bool read_until_suffix(std::string_view suffix, milliseconds timeout = ready_timeout);
    // Ends the input: closes the pipe, shuts a socket for writing, or closes the master (a hang-up).
    void close_input();
    // Waits for the end of the child, reading its output meanwhile.
    std::optional<ExitInfo> wait_exit(milliseconds timeout, Clock::time_point since = Clock::now());

    // A counter from /proc/PID/io (syscr, syscw, ...); -1 if unreadable.
    long io_counter(std::string_view name) const;
    // A figure in KiB from /proc/PID/status (VmHWM, VmRSS, ...); -1 if unreadable.
    long status_kb(std::string_view field) const;
    // The first line of /proc/PID/syscall, for failure messages.
    std::string syscall_line() const;

private:
    Child() = default;
    void drain();                          // reads what output is there, without waiting
    bool output_ready(int timeout_ms);     // waits at most timeout_ms for output

    pid_t pid_ = -1;
    int pidfd_ = -1;
    int in_fd_ = -1;     // keys go here
    int out_fd_ = -1;    // output comes from here (-1: not read)
    int slave_fd_ = -1;  // pty only
    bool exited_ = false;
    bool output_held_ = false;
    long read_mark_ = -1;  // syscr at the last wait seen
    unsigned sync_serial_ = 0;
    std::string output_;
};

// The settings a new pseudo-terminal starts with.
termios fresh_terminal_settings();

// Bytes of the settings that matter, for equality and for messages.
bool same_settings(const termios& a, const termios& b);
std::string describe_settings(const termios& t);

double ms_between(Clock::time_point a, Clock::time_point b);

}  // namespace e2e
