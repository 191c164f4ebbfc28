#pragma once
// The listening socket: a numeric or named address and a port, non-blocking.

#include <string>

struct ListenSocket {
    int fd = -1;
    std::string url;    // how a browser reaches it: http://ADDR:PORT/
    std::string error;  // one line naming the fault when fd is -1
};

ListenSocket listen_open(const std::string& address, const std::string& port);

// Numeric host and port of a connected peer ("", "" when unknown).
void listen_peer_name(int fd, std::string& host, std::string& port);
