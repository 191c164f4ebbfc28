#pragma once
// The command line as the program takes it: --help and --version answered,
// a fault reported, before the terminal is touched.

#include <string>

#include "door/options.h"

// Prints the usage or the version and exits 0, or prints one line on standard
// error and exits 2; otherwise returns the options.
DoorOptions command_line_read(int argc, const char* const* argv);

// A fault at start-up: the line on standard error, then exit 2.
[[noreturn]] void command_line_fault(const std::string& line);
