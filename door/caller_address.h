#pragma once
// Where the caller is calling from, as far as the door can know: the socket's
// peer, or what the server that started it says in the environment.

#include <string>

// "ADDR:PORT" ("[ADDR]:PORT" for IPv6), "ADDR", or empty when nothing tells:
// the peer of line_fd if it is an internet socket, else SSH_CONNECTION, then
// REMOTE_ADDR with REMOTE_PORT (websocketd, systemd socket units), then
// TCPREMOTEIP with TCPREMOTEPORT (tcpserver). Only address characters are kept.
std::string caller_address(int line_fd);

// The same choice over the peer already found and the given variables, for tests.
std::string caller_address_from(const std::string& peer, const char* ssh_connection, const char* remote_addr,
                                const char* remote_port, const char* tcp_remote_ip, const char* tcp_remote_port);
