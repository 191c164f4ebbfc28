#pragma once
// Re-encodes every stored screen of an issue in the fewest bytes and reports the sizes.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "tools/qpc/fault.h"
#include "tools/qpc/issue_source.h"
#include "tools/qpc/screen_check.h"

// Calls `each` with every screen of the issue: its name, its bytes and its role.
void issue_each_screen(IssueSource& issue,
                       const std::function<void(const std::string& name, std::string& bytes, ScreenRole role)>& each);

struct EncodedSize {
    std::string name;
    std::size_t source = 0;   // bytes on the line as written
    std::size_t encoded = 0;  // bytes on the line as stored
};

// Replaces every screen by its shortest encoding and checks the result as a
// source is checked; a fault there is the compiler's own.
std::vector<EncodedSize> issue_encode(IssueSource& issue, Faults& faults);

// One line a screen: its bytes and their time at 2400 and 14400 bps, then the total.
std::string encode_report(const std::vector<EncodedSize>& sizes);
