#include "door/caller_address.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// Outside text cut to the characters an address and port are written with.
std::string address_chars(std::string_view s)
{
    std::string out;
    for (char c : s.substr(0, 64)) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
                        c == ':' || c == '%' || c == '-' || c == '_';
        if (!ok)
            break;
        out += c;
    }
    return out;
}

std::string with_port(std::string_view address, std::string_view port)
{
    const std::string a = address_chars(address);
    if (a.empty())
        return {};
    const std::string host = a.find(':') != std::string::npos ? "[" + a + "]" : a;
    const std::string p = address_chars(port);
    return p.empty() ? host : host + ":" + p;
}

std::string socket_peer(int fd)
{
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0)
        return {};
    char text[INET6_ADDRSTRLEN] = {};
    if (peer.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&peer);
        ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        return with_port(text, std::to_string(ntohs(in->sin_port)));
    }
    if (peer.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&peer);
        ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
        return with_port(text, std::to_string(ntohs(in6->sin6_port)));
    }
    return {};
}

}  // namespace

std::string caller_address_from(const std::string& peer, const char* ssh_connection, const char* remote_addr,
                                const char* remote_port, const char* tcp_remote_ip, const char* tcp_remote_port)
{
    if (!peer.empty())
        return peer;
    if (ssh_connection && *ssh_connection) {  // "CLIENT-ADDR CLIENT-PORT SERVER-ADDR SERVER-PORT"
        const std::string_view s = ssh_connection;
        const auto space = s.find(' ');
        const std::string_view rest = space == std::string_view::npos ? std::string_view{} : s.substr(space + 1);
        if (std::string a = with_port(s.substr(0, space), rest.substr(0, rest.find(' '))); !a.empty())
            return a;
    }
    if (remote_addr && *remote_addr)
        if (std::string a = with_port(remote_addr, remote_port ? remote_port : ""); !a.empty())
            return a;
    if (tcp_remote_ip && *tcp_remote_ip)
        return with_port(tcp_remote_ip, tcp_remote_port ? tcp_remote_port : "");
    return {};
}

std::string caller_address(int line_fd)
{
    return caller_address_from(socket_peer(line_fd), std::getenv("SSH_CONNECTION"), std::getenv("REMOTE_ADDR"),
                               std::getenv("REMOTE_PORT"), std::getenv("TCPREMOTEIP"), std::getenv("TCPREMOTEPORT"));
}
