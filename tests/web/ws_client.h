#pragma once
// A hand-made WebSocket client and a bridge run as a child, for tests and measurements that attack the bridge.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace webtest {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Long enough for a sanitizer build on a busy machine; only failures wait this long.
inline constexpr milliseconds ready_timeout{10000};

// Checks every few milliseconds until check() holds; false when the bound passes first.
bool until(const std::function<bool()>& check, milliseconds bound = ready_timeout);

// A small file's whole text (a /proc file); empty when it cannot be read.
std::string read_text(const std::string& path);
// A figure in KiB from /proc/PID/status (VmRSS, VmHWM); -1 if unreadable.
long status_kb(pid_t pid, std::string_view field);
// CPU time of a process (all its threads) so far, in microseconds.
long cpu_us(pid_t pid);
// Open descriptors of a process; its children.
int fd_count(pid_t pid);
std::vector<pid_t> children_of(pid_t pid);

// A server run as a child in a process group of its own; ended (the group) when destroyed.
class Server {
public:
    // Runs program with args; the port is read from the first "http://HOST:PORT/" it prints
    // on standard error, or given when the server prints none.
    Server(const std::vector<std::string>& args, const std::vector<std::string>& env, int known_port = 0);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    pid_t pid() const { return pid_; }
    int port() const { return port_; }
    bool ok() const { return port_ > 0; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Waits until the server accepts connections.
    bool wait_listening();
    // Ends the server (SIGTERM to its group) and gives its exit status as waitpid does; -1 if it hung.
    int stop();

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

// A port no one listens on just now, for servers that cannot pick their own.
int free_port();

struct Frame {
    std::uint8_t opcode = 0;  // 0x1 text, 0x2 binary, 0x8 close
    std::string payload;
    int close_code() const;   // the status of a close frame; 1005 when it has none
};

class WsClient {
public:
    // A TCP connection to 127.0.0.1:port; fd() is -1 when it failed.
    explicit WsClient(int port);
    ~WsClient();
    WsClient(WsClient&& other) noexcept;
    WsClient& operator=(WsClient&&) = delete;

    int fd() const { return fd_; }
    // Sends an upgrade request (origin empty: no Origin field) and reads the answer's
    // header: its status (101 on success), 0 when the connection ended first.
    int upgrade(std::string_view origin, std::string_view host);
    // Sends one frame, masked as a client's must be; length_override declares another length.
    bool send_frame(std::uint8_t opcode, std::string_view payload, bool fin = true,
                    std::optional<std::uint64_t> length_override = {});
    bool send_raw(std::string_view bytes);
    // The next frame; nullopt on timeout or when the connection ended (ended() says which).
    std::optional<Frame> read_frame(milliseconds timeout = ready_timeout);
    bool ended() const { return ended_; }
    // Reads binary frames until their payloads together end with suffix; what came, or nullopt.
    std::optional<std::string> read_until(std::string_view suffix, milliseconds timeout = ready_timeout);
    // Reads until a close frame (its code) or the end of the connection (1006); 0 on timeout.
    int wait_close(milliseconds timeout = ready_timeout);
    // Waits for the server to end the TCP connection (EOF or reset); false on timeout.
    bool wait_eof(milliseconds timeout = ready_timeout);
    // Ends the connection at once: a reset, as a tab that vanishes.
    void drop();

private:
    bool fill(milliseconds timeout);  // reads more into in_; false on timeout or end

    int fd_ = -1;
    bool ended_ = false;
    std::string in_;
};

}  // namespace webtest
