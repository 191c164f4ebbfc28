#pragma once
// The command line: the door's options, checked before the terminal is touched.

#include <optional>
#include <string>

#include "console/line.h"
#include "console/output_encoder.h"

struct DoorOptions {
    bool help = false;
    bool version = false;
    std::optional<Charset> charset;      // nullopt: chosen from the terminal and the locale
    TelnetMode telnet = TelnetMode::automatic;
    std::string dropfile;                // empty: none
    std::optional<int> socket_fd;
    std::optional<long> time_limit_s;
    std::optional<long> idle_s;          // nullopt: the default; 0: off
    std::string log_path;                // empty: no log
};

struct OptionsParse {
    DoorOptions options;
    std::string error;  // one line naming the fault; empty when the line is good
};

// Reads the "--" options and "-h"; "/0" and every other argument are left alone.
OptionsParse options_parse(int argc, const char* const* argv);
