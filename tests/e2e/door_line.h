#pragma once
// What the door tests need around the reader: a listener on 127.0.0.1, a real
// telnet client on a pseudo-terminal of its own, a door started with a socket
// it inherits, and waits that end on a condition.

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "tests/e2e/child_process.h"

namespace e2e {

// A TCP listener on 127.0.0.1 at a port the kernel picks.
class Listener {
public:
    Listener();
    ~Listener();
    int port() const { return port_; }
    // Accepts one connection; the socket is left inheritable. -1 on timeout.
    int accept_one(milliseconds timeout = ready_timeout);

private:
    int fd_ = -1;
    int port_ = 0;
};

// A loopback TCP connection through listener: {the accepted end, for the reader; the connecting end, for the test}.
std::pair<int, int> loopback_pair(Listener& listener);

inline constexpr int closed_fd = -2;

// A process of the test's, with its end observed through a pidfd.
class Process {
public:
    // argv[0] is a path. keep_fds stay open in the child under their own numbers;
    // stdin_fd and stdout_fd default to /dev/null (closed_fd: closed); standard error is kept.
    static Process start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         const std::vector<int>& keep_fds = {}, int stdin_fd = -1, int stdout_fd = -1);
    // As start, on a new pseudo-terminal of columns x rows: its controlling terminal.
    static Process start_on_pty(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                int columns, int rows);
    Process(Process&& other) noexcept;
    Process& operator=(Process&&) = delete;
    ~Process();  // kills it if it still runs

    pid_t pid() const { return pid_; }
    int master() const { return master_; }
    // Waits for its end; the status as waitpid gives it, or nullopt on timeout.
    std::optional<int> wait_exit(milliseconds timeout = ready_timeout);
    bool running();

    // For a pty: all it wrote so far.
    const std::string& output() const { return output_; }
    std::string take_output();
    // Reads from the pty until its output holds text; false on timeout or end.
    // ignoring_cr: CRs on either side do not count (a terminal's LF to CR LF).
    bool read_until(std::string_view text, milliseconds timeout = ready_timeout, bool ignoring_cr = false);
    void send(std::string_view keys);
    void resize(int columns, int rows);

private:
    Process() = default;
    void drain();
    pid_t pid_ = -1;
    int pidfd_ = -1;
    int master_ = -1;
    bool exited_ = false;
    std::string output_;
};

// Waits until pid, having read since read_mark (its syscr count), sits in a wait
// for a key (see is_key_wait); updates read_mark. False on timeout or its end.
bool wait_for_input_wait(pid_t pid, long& read_mark, milliseconds timeout = ready_timeout);
long read_count(pid_t pid);
// The first process under root (root itself included) that runs exe; -1 if none yet.
pid_t find_running(pid_t root, const std::string& exe);
// As find_running, waiting for it to appear; -1 on timeout.
pid_t await_running(pid_t root, const std::string& exe, milliseconds timeout = ready_timeout);

// A new empty folder under the temporary folder, removed when the test program ends.
std::string make_temp_folder(std::string_view name);
void write_text(const std::string& path, std::string_view text);
std::string read_text(const std::string& path);

// A DOOR32.SYS body: comm type, handle, real name, alias, minutes, emulation, node.
std::string door32_text(int comm, int handle, std::string_view real_name, std::string_view alias, long minutes,
                        int emulation, int node);

// The path of the telnet client, or empty when it is not installed.
std::string telnet_client_path();

// Text as a person sees it: the bytes with every CR taken out.
std::string without_cr(std::string_view bytes);

// A recipe of the man page: the lines of the no-fill block after the comment
// line `.\" recipe: NAME`, roff escapes undone. Empty if there is none.
std::string man_recipe(const std::string& man_path, std::string_view name);
// Writes a script and makes it executable.
void write_script(const std::string& path, std::string_view text);
// Every occurrence of from replaced with to.
std::string replaced(std::string text, std::string_view from, std::string_view to);

}  // namespace e2e
