#pragma once
// A fault found in a content source: where it is and what is wrong, in one sentence.

#include <string>
#include <vector>

struct Fault {
    std::string file;
    int line = 0;
    std::string message;
    std::string text() const { return file + ":" + std::to_string(line) + ": " + message; }
};

using Faults = std::vector<Fault>;
