// The poll loop: one table of connections, each a socket and perhaps a reader, stepped by what poll saw.
#include "web/bridge/bridge_loop.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include "web/bridge/http_request.h"
#include "web/bridge/listen_socket.h"
#include "web/bridge/reader_process.h"
#include "web/bridge/ws_accept.h"
#include "web/bridge/ws_link.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds response_timeout{30000};  // to send a file once asked
constexpr milliseconds linger_timeout{2000};     // for the peer's end after ours
constexpr milliseconds drain_timeout{10000};     // for a tab to take the last output of its reader
constexpr milliseconds term_after{10000};        // a reader still running this long after its tab went is ended
constexpr std::size_t output_chunk = 16 * 1024;  // read from a reader at once, only when the socket has room

enum class Phase { header, responding, lingering, websocket, closed };

struct Connection {
    int sock = -1;
    Phase phase = Phase::header;
    Clock::time_point accepted;
    std::optional<Clock::time_point> deadline;  // the socket side ends then
    std::string peer_host, peer_port;

    // header and responding
    std::string received;
    std::string own_response;        // an upgrade or error answer
    const SiteFile* file = nullptr;  // a site file's header and body
    bool head_only = false;
    std::size_t sent = 0;

    // websocket
    std::unique_ptr<WsLink> ws;
    std::string to_reader;  // keys not yet taken by the reader

    // the reader
    ReaderProcess reader;
    bool reaped = false;
    std::optional<Clock::time_point> term_at, kill_at;
};

void close_fd(int& fd)
{
    if (fd >= 0) close(fd);
    fd = -1;
}

// A connection that is no tab with a reader: it counts against the bound of half-open ones.
bool pending(const Connection& c)
{
    if (c.phase == Phase::websocket) return c.reader.pid < 0;  // told busy, closing
    return c.phase == Phase::header || c.phase == Phase::responding || c.phase == Phase::lingering;
}

bool reader_running(const Connection& c) { return c.reader.pid > 0 && !c.reaped; }

struct Loop {
    BridgeSetup setup;
    std::vector<std::unique_ptr<Connection>> connections;
    std::optional<Clock::time_point> accept_pause_until;

    int readers_running() const
    {
        return static_cast<int>(std::count_if(connections.begin(), connections.end(),
                                              [](const auto& c) { return reader_running(*c); }));
    }

    // A reader whose tab has gone loses its input, and so ends (or is ended a while later).
    void reader_let_go(Connection& c)
    {
        std::string().swap(c.to_reader);
        close_fd(c.reader.keys_fd);
        if (reader_running(c) && !c.term_at) c.term_at = Clock::now() + term_after;
    }

    // The socket side ends at once.
    void socket_end(Connection& c)
    {
        c.ws.reset();
        close_fd(c.sock);
        c.phase = Phase::closed;
        c.deadline.reset();
        std::string().swap(c.received);
        std::string().swap(c.own_response);
        reader_let_go(c);
    }

    // The WebSocket has closed: its memory goes now, and the socket lingers for the peer's end
    // so that the close frame is not lost to a reset.
    void ws_finish(Connection& c)
    {
        const bool close_sent = c.ws->close_sent();
        c.ws.reset();
        reader_let_go(c);
        if (!close_sent) return socket_end(c);
        shutdown(c.sock, SHUT_WR);
        c.phase = Phase::lingering;
        const auto linger = Clock::now() + linger_timeout;
        if (!c.deadline || *c.deadline > linger) c.deadline = linger;
    }

    void respond(Connection& c, std::string response)
    {
        c.own_response = std::move(response);
        c.file = nullptr;
        c.sent = 0;
        c.phase = Phase::responding;
        c.deadline = Clock::now() + response_timeout;
        std::string().swap(c.received);
    }

    void respond_status(Connection& c, int status, std::string_view reason)
    {
        respond(c, site_status_response(status, reason));
    }

    static void on_message(void* user, const std::uint8_t* data, std::size_t length)
    {
        auto& c = *static_cast<Connection*>(user);
        if (c.reader.keys_fd >= 0) c.to_reader.append(reinterpret_cast<const char*>(data), length);
    }

    static bool has_room(void* user) { return static_cast<Connection*>(user)->to_reader.size() < ws_message_max; }

    void upgrade(Connection& c, const HttpRequest& request, std::size_t header_length)
    {
        if (request.method != "GET" || request.path != "/") return respond_status(c, 404, "Not Found");
        if (request.ws_version != "13") return respond(c, "HTTP/1.1 426 Upgrade Required\r\nSec-WebSocket-Version: 13\r\n"
                                                          "Content-Length: 0\r\nConnection: close\r\n\r\n");
        if (request.ws_key.size() != 24) return respond_status(c, 400, "Bad Request");
        if (request.origin.empty() || !http_same_origin(request.origin, request.host))
            return respond_status(c, 403, "Forbidden");

        const std::string answer = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                   "Sec-WebSocket-Accept: " + ws_accept_value(request.ws_key) + "\r\n\r\n";
        // The socket's buffer is empty: the answer goes whole or the connection is no good.
        if (send(c.sock, answer.data(), answer.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(answer.size()))
            return socket_end(c);
        // A tab that reads nothing holds little of the kernel's memory either: a few screens.
        const int send_buffer = 64 * 1024;
        setsockopt(c.sock, SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof send_buffer);
        // A screen goes out as soon as it is framed, not held back for the tab's last acknowledgement.
        const int no_delay = 1;
        setsockopt(c.sock, IPPROTO_TCP, TCP_NODELAY, &no_delay, sizeof no_delay);
        std::string early = c.received.substr(header_length);
        std::string().swap(c.received);
        c.ws = std::make_unique<WsLink>(c.sock, WsLinkCallbacks{&c, on_message, has_room}, std::move(early));
        if (!c.ws->ok()) return socket_end(c);
        c.phase = Phase::websocket;
        c.deadline.reset();
        if (readers_running() >= setup.maxforks) {
            busy(c);
            return;
        }
        c.reader = reader_start(setup.reader, setup.reader_args, c.peer_host, c.peer_port);
        if (c.reader.pid < 0) {
            std::fprintf(stderr, "quillpost-web: cannot start %s: %s\n", setup.reader.c_str(), std::strerror(errno));
            busy(c);
        }
    }

    // Every line is taken: the tab hears so in a close it can tell from a drop.
    void busy(Connection& c)
    {
        c.ws->queue_close(1013, "busy");
        c.deadline = Clock::now() + linger_timeout;
        ws_step(c, false);
    }

    void header_read(Connection& c)
    {
        char buffer[4096];
        const std::size_t room = http_header_max + 1 - c.received.size();
        const ssize_t n = recv(c.sock, buffer, std::min(room, sizeof buffer), 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        if (n <= 0) return socket_end(c);
        c.received.append(buffer, static_cast<std::size_t>(n));
        const std::size_t length = http_header_length(c.received);
        if (length == 0) {
            if (c.received.size() > http_header_max) respond_status(c, 431, "Request Header Fields Too Large");
            return;
        }
        if (length > http_header_max) return respond_status(c, 431, "Request Header Fields Too Large");
        const auto request = http_request_parse(std::string_view(c.received).substr(0, length));
        if (!request) return respond_status(c, 400, "Bad Request");
        if (http_wants_websocket(*request)) return upgrade(c, *request, length);
        if (request->method != "GET" && request->method != "HEAD")
            return respond(c, "HTTP/1.1 405 Method Not Allowed\r\nAllow: GET, HEAD\r\nContent-Length: 0\r\n" +
                                  std::string(site_security_fields()) + "Connection: close\r\n\r\n");
        const SiteFile* file = site_find(setup.site, request->path);
        if (!file) return respond_status(c, 404, "Not Found");
        respond(c, {});
        c.file = file;
        c.head_only = request->method == "HEAD";
    }

    void response_write(Connection& c)
    {
        const std::string_view head = c.file ? std::string_view(c.file->header) : std::string_view(c.own_response);
        const std::string_view body = c.file && !c.head_only ? std::string_view(c.file->body) : std::string_view();
        iovec parts[2];
        int count = 0;
        if (c.sent < head.size()) parts[count++] = {const_cast<char*>(head.data() + c.sent), head.size() - c.sent};
        const std::size_t body_sent = c.sent > head.size() ? c.sent - head.size() : 0;
        if (body_sent < body.size()) parts[count++] = {const_cast<char*>(body.data() + body_sent), body.size() - body_sent};
        if (count > 0) {
            msghdr message{};
            message.msg_iov = parts;
            message.msg_iovlen = static_cast<std::size_t>(count);
            const ssize_t n = sendmsg(c.sock, &message, MSG_NOSIGNAL);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
            if (n < 0) return socket_end(c);
            c.sent += static_cast<std::size_t>(n);
        }
        if (c.sent < head.size() + body.size()) return;
        // All sent: say so, and let the peer end first so that nothing of it is lost to a reset.
        shutdown(c.sock, SHUT_WR);
        std::string().swap(c.own_response);
        c.file = nullptr;
        c.phase = Phase::lingering;
        c.deadline = Clock::now() + linger_timeout;
    }

    void linger_read(Connection& c)
    {
        char buffer[4096];
        const ssize_t n = recv(c.sock, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        if (n <= 0) socket_end(c);
    }

    // Reads from the reader only while the tab has taken everything before.
    bool wants_output(const Connection& c) const
    {
        return c.reader.output_fd >= 0 && (!c.ws || c.ws->idle_output());
    }

    void output_read(Connection& c)
    {
        std::uint8_t buffer[output_chunk];
        const ssize_t n = read(c.reader.output_fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        if (n > 0) {
            // With no tab to show it to (its socket gone), it is read and let go.
            if (c.ws && !c.ws->close_sent() && !c.ws->close_received()) {
                c.ws->queue_binary(buffer, static_cast<std::size_t>(n));
                ws_step(c, false);
            }
            return;
        }
        // The reader has ended (or closed its output): the visit is over.
        close_fd(c.reader.output_fd);
        close_fd(c.reader.keys_fd);
        std::string().swap(c.to_reader);
        if (c.ws && !c.ws->close_sent() && !c.ws->close_received()) {
            c.ws->queue_close(1000, "");
            c.deadline = Clock::now() + drain_timeout;
            ws_step(c, false);
        }
    }

    void keys_write(Connection& c)
    {
        if (c.to_reader.empty() || c.reader.keys_fd < 0) return;
        const ssize_t n = write(c.reader.keys_fd, c.to_reader.data(), c.to_reader.size());
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        if (n < 0) {
            // The reader no longer reads its keys (it is ending): they go nowhere.
            close_fd(c.reader.keys_fd);
            std::string().swap(c.to_reader);
            return;
        }
        c.to_reader.erase(0, static_cast<std::size_t>(n));
        if (c.to_reader.empty()) std::string().swap(c.to_reader);
    }

    // Lets wslay read (when poll says so) and send what the socket takes, then ends what has ended.
    void ws_step(Connection& c, bool readable)
    {
        if (!c.ws) return;
        if (readable && c.ws->want_read() && !c.ws->receive()) return socket_end(c);
        if (!c.to_reader.empty()) keys_write(c);
        if (!c.ws) return;
        if (c.ws->close_received() || !c.ws->want_read()) {
            // The tab has gone (or was refused): its reader gets no more keys.
            reader_let_go(c);
            if (!c.deadline) c.deadline = Clock::now() + linger_timeout;
        }
        if (c.ws->want_write() && !c.ws->send()) return socket_end(c);
        if (c.ws->close_sent()) {
            const auto linger = Clock::now() + linger_timeout;
            if (!c.deadline || *c.deadline > linger) c.deadline = linger;
        }
        if (!c.ws->want_read() && !c.ws->want_write()) ws_finish(c);
    }

    void accept_all()
    {
        for (;;) {
            const int fd = accept4(setup.listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                    accept_pause_until = Clock::now() + milliseconds(100);
                return;
            }
            const auto pending_count = static_cast<std::size_t>(std::count_if(
                connections.begin(), connections.end(), [](const auto& c) { return pending(*c); }));
            if (pending_count >= setup.pending_max) {
                // The oldest connection that is still no tab makes room: a slow sender cannot hold the door.
                Connection* oldest = nullptr;
                for (auto& c : connections)
                    if (pending(*c) && (!oldest || c->accepted < oldest->accepted)) oldest = c.get();
                if (oldest) socket_end(*oldest);
            }
            auto c = std::make_unique<Connection>();
            c->sock = fd;
            c->accepted = Clock::now();
            c->deadline = c->accepted + setup.header_timeout;
            listen_peer_name(fd, c->peer_host, c->peer_port);
            connections.push_back(std::move(c));
        }
    }

    void reap()
    {
        for (;;) {
            int status = 0;
            const pid_t pid = waitpid(-1, &status, WNOHANG);
            if (pid <= 0) return;
            for (auto& c : connections)
                if (c->reader.pid == pid) c->reaped = true;
        }
    }

    void timers(Connection& c, Clock::time_point now)
    {
        if (c.deadline && now >= *c.deadline && c.sock >= 0) socket_end(c);
        if (!reader_running(c)) return;
        if (c.kill_at && now >= *c.kill_at) {
            kill(c.reader.pid, SIGKILL);
            c.kill_at.reset();
        } else if (c.term_at && now >= *c.term_at) {
            kill(c.reader.pid, SIGTERM);
            c.term_at.reset();
            c.kill_at = now + term_after;
        }
    }

    bool finished(const Connection& c) const
    {
        if (c.sock >= 0) return false;
        if (c.reader.pid < 0) return true;
        return c.reaped && c.reader.output_fd < 0;
    }

    int run();
};

int Loop::run()
{
    sigset_t handled;
    sigemptyset(&handled);
    for (int sig : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) sigaddset(&handled, sig);
    sigprocmask(SIG_BLOCK, &handled, nullptr);
    signal(SIGPIPE, SIG_IGN);
    const int signal_fd = signalfd(-1, &handled, SFD_NONBLOCK | SFD_CLOEXEC);
    if (signal_fd < 0) {
        std::fprintf(stderr, "quillpost-web: cannot watch signals: %s\n", std::strerror(errno));
        return 1;
    }

    enum class Role { listen, signals, sock, keys, output };
    struct Watch {
        Connection* c;
        Role role;
    };
    std::vector<pollfd> fds;
    std::vector<Watch> watches;
    bool stopping = false;
    while (!stopping) {
        fds.clear();
        watches.clear();
        const auto now = Clock::now();
        if (accept_pause_until && now >= *accept_pause_until) accept_pause_until.reset();
        if (!accept_pause_until) {
            fds.push_back({setup.listen_fd, POLLIN, 0});
            watches.push_back({nullptr, Role::listen});
        }
        fds.push_back({signal_fd, POLLIN, 0});
        watches.push_back({nullptr, Role::signals});
        std::optional<Clock::time_point> wake = accept_pause_until;
        auto wake_by = [&wake](const std::optional<Clock::time_point>& t) {
            if (t && (!wake || *t < *wake)) wake = t;
        };
        for (auto& cp : connections) {
            Connection& c = *cp;
            wake_by(c.deadline);
            wake_by(c.term_at);
            wake_by(c.kill_at);
            if (c.sock >= 0) {
                short events = 0;
                switch (c.phase) {
                case Phase::header:
                case Phase::lingering: events = POLLIN; break;
                case Phase::responding: events = POLLOUT; break;
                case Phase::websocket:
                    if (c.ws->want_read() && has_room(&c)) events |= POLLIN;
                    if (c.ws->want_write()) events |= POLLOUT;
                    break;
                case Phase::closed: break;
                }
                fds.push_back({c.sock, events, 0});
                watches.push_back({&c, Role::sock});
            }
            if (c.reader.keys_fd >= 0 && !c.to_reader.empty()) {
                fds.push_back({c.reader.keys_fd, POLLOUT, 0});
                watches.push_back({&c, Role::keys});
            }
            if (wants_output(c)) {
                fds.push_back({c.reader.output_fd, POLLIN, 0});
                watches.push_back({&c, Role::output});
            }
        }
        int timeout = -1;
        if (wake) {
            const auto left = std::chrono::ceil<milliseconds>(*wake - now).count();
            timeout = static_cast<int>(std::clamp<long long>(left, 0, 60000));
        }
        if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
            std::fprintf(stderr, "quillpost-web: poll: %s\n", std::strerror(errno));
            return 1;
        }

        for (std::size_t i = 0; i < fds.size(); ++i) {
            const short ev = fds[i].revents;
            if (ev == 0) continue;
            Watch& w = watches[i];
            if (w.role == Role::listen) {
                accept_all();
            } else if (w.role == Role::signals) {
                signalfd_siginfo info{};
                while (read(signal_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                    if (info.ssi_signo == SIGCHLD) reap();
                    else stopping = true;
                }
            } else if (w.role == Role::sock) {
                Connection& c = *w.c;
                if (c.sock != fds[i].fd) continue;  // ended by an earlier step of this round
                const bool readable = ev & (POLLIN | POLLHUP | POLLERR);
                const bool writable = ev & (POLLOUT | POLLERR);
                switch (c.phase) {
                case Phase::header: if (readable) header_read(c); break;
                case Phase::responding: if (writable || (ev & POLLERR)) response_write(c); break;
                case Phase::lingering: if (readable) linger_read(c); break;
                case Phase::websocket: ws_step(c, readable); break;
                case Phase::closed: break;
                }
            } else if (w.role == Role::keys) {
                if (w.c->reader.keys_fd != fds[i].fd) continue;
                keys_write(*w.c);
                // Room again: frames already read from the socket may be taken now.
                if (w.c->ws && has_room(w.c)) ws_step(*w.c, true);
            } else if (w.role == Role::output) {
                if (w.c->reader.output_fd == fds[i].fd) output_read(*w.c);
            }
        }
        const auto after = Clock::now();
        for (auto& c : connections) {
            timers(*c, after);
            // A reader reaped with its tab gone leaves nothing to read for.
            if (c->reaped && c->sock < 0) close_fd(c->reader.output_fd);
        }
        std::erase_if(connections, [this](const auto& c) {
            if (!finished(*c)) return false;
            close_fd(c->reader.keys_fd);
            close_fd(c->reader.output_fd);
            return true;
        });
    }

    // Stopping: every tab hears the server go, every reader loses its input and is waited for a moment.
    for (auto& c : connections) {
        if (c->ws && !c->ws->close_sent()) {
            c->ws->queue_close(1001, "");
            c->ws->send();
        }
        socket_end(*c);
        close_fd(c->reader.output_fd);
    }
    const auto give_up = Clock::now() + milliseconds(3000);
    while (readers_running() > 0 && Clock::now() < give_up) {
        pollfd pfd{signal_fd, POLLIN, 0};
        poll(&pfd, 1, 100);
        signalfd_siginfo info{};
        while (read(signal_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {}
        reap();
    }
    connections.clear();
    close(signal_fd);
    return 0;
}

}  // namespace

int bridge_run(BridgeSetup setup)
{
    Loop loop{std::move(setup), {}, {}};
    return loop.run();
}
