#pragma once
// The bridge's poll loop: accepts, serves the site, upgrades tabs and carries bytes to and from their readers.

#include <chrono>
#include <string>
#include <vector>

#include "web/bridge/site_files.h"

struct BridgeSetup {
    int listen_fd = -1;
    Site site;
    std::string reader;                    // a path
    std::vector<std::string> reader_args;  // after the reader's name
    int maxforks = 16;
    std::size_t pending_max = 64;  // connections not yet a WebSocket; the oldest goes when one more comes
    std::chrono::milliseconds header_timeout{5000};
};

// Runs until SIGTERM or SIGINT; the exit status.
int bridge_run(BridgeSetup setup);
