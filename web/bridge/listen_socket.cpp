// Opening the listening socket and naming peers, through getaddrinfo and getnameinfo.
#include "web/bridge/listen_socket.h"

#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The numeric flags keep this from waiting on a name lookup. A colon in the host means IPv6, which
// a URL needs in brackets. On failure the result is empty and the socket is still usable.
std::string url_of(const sockaddr* addr, socklen_t length)
{
    char host[NI_MAXHOST], port[NI_MAXSERV];
    if (getnameinfo(addr, length, host, sizeof host, port, sizeof port, NI_NUMERICHOST | NI_NUMERICSERV) != 0) return {};
    const std::string h = host;
    return "http://" + (h.find(':') != std::string::npos ? "[" + h + "]" : h) + ":" + port + "/";
}

}  // namespace

// Tries the found addresses in order and keeps the first that binds and listens, so a name with
// several addresses is served on one only. The caller owns the returned fd.
ListenSocket listen_open(const std::string& address, const std::string& port)
{
    ListenSocket out;
    std::string host = address;
    // Brackets belong to URLs; getaddrinfo takes the bare IPv6 address.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (const int fault = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); fault != 0) {
        out.error = "cannot use the address " + address + ": " + gai_strerror(fault);
        return out;
    }
    std::string last_error = "no address";
    for (addrinfo* ai = found; ai; ai = ai->ai_next) {
        // Close-on-exec is set as the socket is made, so a program started later does not inherit
        // the listener.
        const int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) {
            last_error = std::strerror(errno);
            continue;
        }
        const int on = 1;
        // Without this, a restart can fail to bind while old connections on the port are still in
        // TIME_WAIT.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bind(fd, ai->ai_addr, ai->ai_addrlen) != 0 || listen(fd, 128) != 0) {
            // errno is read before close, which may change it.
            last_error = std::strerror(errno);
            close(fd);
            continue;
        }
        sockaddr_storage bound{};
        socklen_t length = sizeof bound;
        // Asks for the address really bound: with port 0 the system picks the port, and the URL
        // must show that one.
        getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
        out.fd = fd;
        out.url = url_of(reinterpret_cast<sockaddr*>(&bound), length);
        break;
    }
    freeaddrinfo(found);
    if (out.fd < 0) out.error = "cannot listen on " + address + " port " + port + ": " + last_error;
    return out;
}

void listen_peer_name(int fd, std::string& host, std::string& port)
{
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    char h[NI_MAXHOST], p[NI_MAXSERV];
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
        getnameinfo(reinterpret_cast<sockaddr*>(&peer), length, h, sizeof h, p, sizeof p, NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
        // Both are cleared so that a caller's earlier values are not taken for this peer's.
        host.clear();
        port.clear();
        return;
    }
    host = h;
    port = p;
    // An IPv4 caller on a dual-stack socket reads as the address it is.
    if (host.starts_with("::ffff:") && host.find('.') != std::string::npos) host.erase(0, 7);
}
