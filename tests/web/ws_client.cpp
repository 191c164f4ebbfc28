// The attacking client's frames and the server child's lifecycle, over plain sockets and /proc.
#include "tests/web/ws_client.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <random>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace webtest {

bool until(const std::function<bool()>& check, milliseconds bound)
{
    const auto deadline = Clock::now() + bound;
    for (;;) {
        if (check()) return true;
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(milliseconds(5));
    }
}

std::string read_text(const std::string& path)
{
    std::string out;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return out;
}

long status_kb(pid_t pid, std::string_view field)
{
    std::istringstream in(read_text("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':')
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

long cpu_us(pid_t pid)
{
    // The scheduler's count of time on a CPU, in nanoseconds, over every thread (finer than stat's ticks).
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir) return -1;
    long long ns = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const std::string text = read_text(tasks + "/" + entry->d_name + "/schedstat");
        if (!text.empty()) ns += std::stoll(text);
    }
    closedir(dir);
    return static_cast<long>(ns / 1000);
}

int fd_count(pid_t pid)
{
    DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
    if (!dir) return -1;
    int count = 0;
    while (const dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') ++count;
    closedir(dir);
    return count;
}

std::vector<pid_t> children_of(pid_t pid)
{
    std::vector<pid_t> out;
    DIR* dir = opendir("/proc");
    if (!dir) return out;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        const std::string text = read_text(std::string("/proc/") + entry->d_name + "/stat");
        const auto close_paren = text.rfind(')');
        if (close_paren == std::string::npos || close_paren + 4 >= text.size()) continue;
        std::istringstream fields(text.substr(close_paren + 2));
        std::string state;
        pid_t parent = 0;
        fields >> state >> parent;
        if (parent == pid && state != "Z") out.push_back(static_cast<pid_t>(std::stol(entry->d_name)));
    }
    closedir(dir);
    return out;
}

int free_port()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
        port = ntohs(addr.sin_port);
    close(fd);
    return port;
}

Server::Server(const std::vector<std::string>& args, const std::vector<std::string>& env, int known_port)
{
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0) return;
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
    env_text.insert(env_text.end(), env.begin(), env.end());
    std::vector<char*> envp, argv;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args_copy = args;
    for (auto& a : args_copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        setpgid(0, 0);
        dup2(err[1], 2);
        const int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, 0);
        dup2(null_fd, 1);
        if (null_fd > 2) close(null_fd);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(err[1]);
    if (pid_ < 0) {
        close(err[0]);
        return;
    }
    setpgid(pid_, pid_);
    if (known_port > 0) {
        port_ = known_port;
        // The server's error output is not read on: it goes where the test's goes.
        close(err[0]);
        return;
    }
    // The bridge names its URL in its first line.
    std::string said;
    const auto deadline = Clock::now() + ready_timeout;
    while (said.find('\n') == std::string::npos && Clock::now() < deadline) {
        pollfd pfd{err[0], POLLIN, 0};
        if (poll(&pfd, 1, 100) <= 0) continue;
        char buffer[512];
        const ssize_t n = read(err[0], buffer, sizeof buffer);
        if (n <= 0) break;
        said.append(buffer, static_cast<std::size_t>(n));
    }
    // Later lines of the server's error output go to ours.
    if (fork() == 0) {
        char buffer[4096];
        ssize_t n;
        while ((n = read(err[0], buffer, sizeof buffer)) > 0)
            if (write(2, buffer, static_cast<std::size_t>(n)) < 0) break;
        _exit(0);
    }
    close(err[0]);
    const auto at = said.find("http://127.0.0.1:");
    if (at != std::string::npos) port_ = std::atoi(said.c_str() + at + 17);
}

bool Server::wait_listening()
{
    return until([this] { return WsClient(port_).fd() >= 0; });
}

int Server::stop()
{
    if (pid_ <= 0) return -1;
    kill(-pid_, SIGTERM);
    int status = 0;
    if (!until([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, milliseconds(5000))) {
        kill(-pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        status = -1;
    }
    pid_ = -1;
    return status;
}

Server::~Server()
{
    stop();
}

int Frame::close_code() const
{
    if (payload.size() < 2) return 1005;
    return (static_cast<unsigned char>(payload[0]) << 8) | static_cast<unsigned char>(payload[1]);
}

WsClient::WsClient(int port)
{
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd_);
        fd_ = -1;
        return;
    }
    const int on = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

WsClient::WsClient(WsClient&& other) noexcept : fd_(other.fd_), ended_(other.ended_), in_(std::move(other.in_))
{
    other.fd_ = -1;
}

WsClient::~WsClient()
{
    if (fd_ >= 0) close(fd_);
}

bool WsClient::send_raw(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool WsClient::fill(milliseconds timeout)
{
    pollfd pfd{fd_, POLLIN, 0};
    if (poll(&pfd, 1, static_cast<int>(timeout.count())) <= 0) return false;
    char buffer[65536];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) {
        ended_ = true;
        return false;
    }
    in_.append(buffer, static_cast<std::size_t>(n));
    return true;
}

int WsClient::upgrade(std::string_view origin, std::string_view host)
{
    std::string request = "GET / HTTP/1.1\r\nHost: " + std::string(host) +
                          "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                          "Sec-WebSocket-Key: cXVpbGxwb3N0LXRlc3Qta2V5\r\n";
    if (!origin.empty()) request += "Origin: " + std::string(origin) + "\r\n";
    request += "\r\n";
    if (!send_raw(request)) return 0;
    const auto deadline = Clock::now() + ready_timeout;
    std::size_t end;
    while ((end = in_.find("\r\n\r\n")) == std::string::npos) {
        if (Clock::now() > deadline) return 0;
        fill(milliseconds(100));
        if (ended_ && in_.find("\r\n\r\n") == std::string::npos) return 0;
    }
    const int status = std::atoi(in_.c_str() + 9);
    in_.erase(0, end + 4);
    return status;
}

bool WsClient::send_frame(std::uint8_t opcode, std::string_view payload, bool fin,
                          std::optional<std::uint64_t> length_override)
{
    const std::uint64_t length = length_override.value_or(payload.size());
    std::string frame;
    frame.push_back(static_cast<char>((fin ? 0x80 : 0) | opcode));
    if (length < 126) {
        frame.push_back(static_cast<char>(0x80 | length));
    } else if (length <= 0xFFFF) {
        frame.push_back(static_cast<char>(0x80 | 126));
        frame.push_back(static_cast<char>(length >> 8));
        frame.push_back(static_cast<char>(length & 0xFF));
    } else {
        frame.push_back(static_cast<char>(0x80 | 127));
        for (int shift = 56; shift >= 0; shift -= 8) frame.push_back(static_cast<char>((length >> shift) & 0xFF));
    }
    const char mask[4] = {0x12, 0x34, 0x56, 0x78};
    frame.append(mask, 4);
    for (std::size_t i = 0; i < payload.size(); ++i) frame.push_back(static_cast<char>(payload[i] ^ mask[i % 4]));
    return send_raw(frame);
}

std::optional<Frame> WsClient::read_frame(milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (in_.size() >= 2) {
            const auto b1 = static_cast<unsigned char>(in_[1]);
            std::size_t header = 2;
            std::uint64_t length = b1 & 0x7F;
            if (length == 126) header = 4;
            if (length == 127) header = 10;
            if (in_.size() >= header) {
                if (header > 2) {
                    length = 0;
                    for (std::size_t i = 2; i < header; ++i) length = (length << 8) | static_cast<unsigned char>(in_[i]);
                }
                if (in_.size() >= header + length) {
                    Frame frame;
                    frame.opcode = static_cast<unsigned char>(in_[0]) & 0x0F;
                    frame.payload = in_.substr(header, length);
                    in_.erase(0, header + length);
                    return frame;
                }
            }
        }
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || ended_) return std::nullopt;
        if (!fill(left) && ended_) return std::nullopt;
    }
}

std::optional<std::string> WsClient::read_until(std::string_view suffix, milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    std::string got;
    while (!got.ends_with(suffix)) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return std::nullopt;
        const auto frame = read_frame(left);
        if (!frame || frame->opcode == 0x8) return std::nullopt;
        got += frame->payload;
    }
    return got;
}

int WsClient::wait_close(milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return 0;
        const auto frame = read_frame(left);
        if (!frame) return ended_ ? 1006 : 0;
        if (frame->opcode == 0x8) {
            send_frame(0x8, frame->payload.substr(0, 2));
            return frame->close_code();
        }
    }
}

bool WsClient::wait_eof(milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (!ended_) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        if (!fill(left) && !ended_) return false;
        in_.clear();
    }
    return true;
}

void WsClient::drop()
{
    const linger reset{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    close(fd_);
    fd_ = -1;
}

}  // namespace webtest
