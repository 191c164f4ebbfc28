#pragma once
// The bridge's command line: where it listens, which reader it runs and what it passes on.

#include <string>
#include <vector>

struct BridgeOptions {
    bool help = false;
    std::string address = "127.0.0.1";
    std::string port = "8080";
    int maxforks = 16;
    std::string reader = "quillpost";
    std::string site;
    std::string log;         // passed to every reader as --log
    std::string idle;        // passed as --idle
    std::string time_limit;  // passed as --time-limit
};

struct BridgeOptionsParse {
    BridgeOptions options;
    std::string error;  // one line naming the fault; empty when the line is good
};

BridgeOptionsParse bridge_options_parse(int argc, const char* const* argv);

// The arguments every reader is started with after its own name.
std::vector<std::string> bridge_reader_arguments(const BridgeOptions& options);

// The --help text.
const char* bridge_usage();
