#pragma once
// One reader per tab: started over two pipes with the caller's address in its environment.

#include <string>
#include <sys/types.h>
#include <vector>

struct ReaderProcess {
    pid_t pid = -1;
    int keys_fd = -1;    // the reader's standard input (ours to write, non-blocking)
    int output_fd = -1;  // the reader's standard output (ours to read, non-blocking)
};

// Starts program with args; its standard error is the bridge's. pid -1 (errno set) on failure.
ReaderProcess reader_start(const std::string& program, const std::vector<std::string>& args,
                           const std::string& remote_addr, const std::string& remote_port);

// The program named, as a path: itself when it holds a slash, else found on PATH; empty when none runs.
std::string reader_resolve(const std::string& program);
