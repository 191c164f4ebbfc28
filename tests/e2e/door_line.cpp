#include "tests/e2e/door_line.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

#include "tests/e2e/child_start.h"

namespace e2e {

namespace {

std::string first_line(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

}  // namespace

Listener::Listener()
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 64) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        fail("listen on 127.0.0.1");
    port_ = ntohs(a.sin_port);
}

Listener::~Listener()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int Listener::accept_one(milliseconds timeout)
{
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0)
        return -1;
    return ::accept4(fd_, nullptr, nullptr, 0);
}

std::pair<int, int> loopback_pair(Listener& listener)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(listener.port()));
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (client < 0 || ::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        throw std::runtime_error("loopback connect");
    const int server = listener.accept_one();
    if (server < 0)
        throw std::runtime_error("accept");
    return {server, client};
}

Process Process::start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       const std::vector<int>& keep_fds, int stdin_fd, int stdout_fd)
{
    ExecArgs exec(argv, child_environment(env));
    const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd < 0)
        fail("open /dev/null");
    const pid_t pid = ::fork();
    if (pid < 0)
        fail("fork");
    if (pid == 0) {
        setsid();
        dup2(stdin_fd >= 0 ? stdin_fd : null_fd, STDIN_FILENO);
        dup2(stdout_fd >= 0 ? stdout_fd : null_fd, STDOUT_FILENO);
        if (stdin_fd == closed_fd)
            close(STDIN_FILENO);
        if (stdout_fd == closed_fd)
            close(STDOUT_FILENO);
        for (int fd : keep_fds)
            fcntl(fd, F_SETFD, 0);
        child_exec(exec);
    }
    ::close(null_fd);
    Process p;
    p.pid_ = pid;
    p.pidfd_ = pidfd_for(pid);
    return p;
}

Process Process::start_on_pty(const std::vector<std::string>& argv, const std::vector<std::string>& env, int columns,
                              int rows)
{
    ExecArgs exec(argv, child_environment(env));
    std::string name;
    const int master = pty_open(columns, rows, name);
    const pid_t pid = ::fork();
    if (pid < 0)
        fail("fork");
    if (pid == 0)
        child_exec_on_pty(name, exec);
    set_nonblocking(master);
    Process p;
    p.pid_ = pid;
    p.pidfd_ = pidfd_for(pid);
    p.master_ = master;
    return p;
}

Process::Process(Process&& o) noexcept
    : pid_(std::exchange(o.pid_, -1)), pidfd_(std::exchange(o.pidfd_, -1)), master_(std::exchange(o.master_, -1)),
      exited_(std::exchange(o.exited_, true)), output_(std::move(o.output_))
{
}

Process::~Process()
{
    if (pid_ > 0 && !exited_) {
        ::kill(pid_, SIGKILL);
        int status;
        ::waitpid(pid_, &status, 0);
    }
    if (pidfd_ >= 0)
        ::close(pidfd_);
    if (master_ >= 0)
        ::close(master_);
}

void Process::drain()
{
    if (master_ >= 0)
        read_available(master_, output_);
}

std::optional<int> Process::wait_exit(milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        drain();
        pollfd p[2] = {{pidfd_, POLLIN, 0}, {master_, POLLIN, 0}};
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
        const int n = ::poll(p, master_ >= 0 ? 2 : 1, static_cast<int>(std::max<long long>(0, left)));
        if (n > 0 && (p[0].revents & POLLIN))
            break;
        if (n <= 0 && left <= 0)
            return std::nullopt;
        if (n > 0 && !(p[1].revents & POLLIN))
            ::poll(p, 1, 5);  // a hung-up pty: only the child's end is worth waiting for
    }
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_)
        fail("waitpid");
    exited_ = true;
    drain();
    return status;
}

bool Process::running()
{
    pollfd p{pidfd_, POLLIN, 0};
    return !exited_ && ::poll(&p, 1, 0) == 0;
}

std::string Process::take_output()
{
    drain();
    return std::exchange(output_, {});
}

bool Process::read_until(std::string_view text, milliseconds timeout, bool ignoring_cr)
{
    const std::string want = ignoring_cr ? without_cr(text) : std::string(text);
    const auto holds = [&] {
        return (ignoring_cr ? without_cr(output_) : output_).find(want) != std::string::npos;
    };
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        drain();
        if (holds())
            return true;
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p[2] = {{master_, POLLIN, 0}, {pidfd_, POLLIN, 0}};
        if (::poll(p, 2, static_cast<int>(left)) > 0 && (p[1].revents & POLLIN) && !(p[0].revents & POLLIN)) {
            drain();
            return holds();
        }
    }
}

void Process::send(std::string_view keys)
{
    write_all(master_, keys);
}

void Process::resize(int columns, int rows)
{
    pty_resize(master_, columns, rows);
}

long read_count(pid_t pid)
{
    return proc_io_counter(pid, "syscr");
}

pid_t find_running(pid_t root, const std::string& exe)
{
    const std::string base = "/proc/" + std::to_string(root);
    char target[4096];
    const ssize_t n = ::readlink((base + "/exe").c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == exe)
        return root;
    std::istringstream children(first_line(base + "/task/" + std::to_string(root) + "/children"));
    pid_t child;
    while (children >> child)
        if (const pid_t found = find_running(child, exe); found > 0)
            return found;
    return -1;
}

pid_t await_running(pid_t root, const std::string& exe, milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (const pid_t found = find_running(root, exe); found > 0)
            return found;
        if (Clock::now() > deadline)
            return -1;
        ::poll(nullptr, 0, 1);
    }
}

bool wait_for_input_wait(pid_t pid, long& read_mark, milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (read_count(pid) < 0)
            return false;  // gone
        if (key_wait_seen(pid, read_mark))
            return true;
        if (Clock::now() > deadline)
            return false;
        ::poll(nullptr, 0, 1);
    }
}

namespace {

std::vector<std::string>& temp_folders()
{
    static std::vector<std::string> folders;
    return folders;
}

void remove_temp_folders()
{
    for (const std::string& f : temp_folders()) {
        std::error_code ignored;
        std::filesystem::remove_all(f, ignored);
    }
}

}  // namespace

std::string make_temp_folder(std::string_view name)
{
    static int serial = 0;
    if (temp_folders().empty())
        std::atexit(remove_temp_folders);
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + std::string(name) + "-" + std::to_string(::getpid()) + "-" +
                             std::to_string(++serial);
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        fail("mkdir");
    temp_folders().push_back(path);
    return path;
}

void write_text(const std::string& path, std::string_view text)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        fail("write a test file");
    ::close(fd);
}

std::string read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string door32_text(int comm, int handle, std::string_view real_name, std::string_view alias, long minutes,
                        int emulation, int node)
{
    std::string t;
    for (const std::string& line : {std::to_string(comm), std::to_string(handle), std::string("115200"),
                                    std::string("Stand-in Board 1.0"), std::string("42"), std::string(real_name),
                                    std::string(alias), std::string("30"), std::to_string(minutes),
                                    std::to_string(emulation), std::to_string(node)})
        t += line + "\r\n";
    return t;
}

std::string telnet_client_path()
{
    for (const char* p : {"/usr/bin/inetutils-telnet", "/usr/bin/telnet"})
        if (::access(p, X_OK) == 0)
            return p;
    return {};
}

std::string without_cr(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes)
        if (c != '\r')
            out += c;
    return out;
}

}  // namespace e2e

namespace e2e {

std::string man_recipe(const std::string& man_path, std::string_view name)
{
    std::ifstream in(man_path);
    const std::string mark = ".\\\" recipe: " + std::string(name);
    std::string line, out;
    bool found = false, inside = false;
    while (std::getline(in, line)) {
        if (!found) {
            found = line == mark;
        } else if (!inside) {
            inside = line == ".nf";
        } else if (line == ".fi") {
            break;
        } else {
            out += replaced(replaced(replaced(line, "\\-", "-"), "\\e", "\\"), "\\(aq", "'") + "\n";
        }
    }
    return out;
}

void write_script(const std::string& path, std::string_view text)
{
    write_text(path, text);
    if (::chmod(path.c_str(), 0700) != 0)
        fail("chmod");
}

std::string replaced(std::string text, std::string_view from, std::string_view to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace e2e
