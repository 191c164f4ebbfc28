#pragma once
// Test helpers over Child: press a key and collect the answer, compare bytes, print figures.

#include <cstdio>
#include <string>
#include <string_view>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "content/reader_constants.h"
#include "tests/e2e/child_process.h"

namespace e2e {

// Bounds for "ends promptly" and "uses little CPU".
inline constexpr milliseconds prompt_bound{2000};
inline constexpr double cpu_bound_ms = 100;

inline std::string printable(std::string_view bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        }
    }
    return out;
}

// Byte-for-byte equality, reporting where the two part.
inline ::testing::AssertionResult same_bytes(std::string_view want, std::string_view got)
{
    if (want == got)
        return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < want.size() && at < got.size() && want[at] == got[at])
        ++at;
    const std::size_t from = at > 24 ? at - 24 : 0;
    return ::testing::AssertionFailure()
           << "lengths " << want.size() << " (want) and " << got.size() << " (got); first difference at byte " << at
           << "\n  want ..." << printable(want.substr(from, 64)) << "\n  got  ..."
           << printable(got.substr(std::min(from, got.size()), 64));
}

// The reader hides the caller's cursor before its first screen and shows it again as
// the last thing it writes: these two take the sequences off, and fail where one is missing.
// (The telnet offers and the character set's question may come before it, never a screen.)
inline std::string after_cursor_hidden(std::string out)
{
    const std::size_t at = out.find(cursor_hide);
    if (at == std::string::npos || out.find("\x1b[2J") < at) {
        ADD_FAILURE() << "the cursor was not hidden first: " << printable(out.substr(0, 40));
        return out;
    }
    return out.erase(at, cursor_hide.size());
}
inline std::string before_cursor_shown(std::string out)
{
    if (!out.ends_with(cursor_show)) {
        ADD_FAILURE() << "the cursor was not shown last: " << printable(out.substr(out.size() - std::min<std::size_t>(out.size(), 40)));
        return out;
    }
    return out.substr(0, out.size() - cursor_show.size());
}

// Waits for the child's first wait for a key and returns what it wrote before it, less the cursor's hiding.
inline std::string first_screen(Child& child)
{
    if (!child.wait_for_key_wait()) {
        ADD_FAILURE() << "the reader never waited for a key; syscall: " << child.syscall_line();
        return {};
    }
    return after_cursor_hidden(child.take_output());
}

// After the child ended: what it wrote since the last take, less the cursor shown at the end.
inline std::string last_output(Child& child)
{
    return before_cursor_shown(child.take_output());
}

// Sends keys once the child waits, waits for its next wait and returns what it wrote.
inline std::string press(Child& child, std::string_view keys)
{
    child.send(keys);
    if (!child.wait_for_key_wait()) {
        ADD_FAILURE() << "no wait for a key after " << printable(keys) << "; syscall: " << child.syscall_line();
        return {};
    }
    return child.take_output();
}

inline bool exited_zero(int status)
{
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline std::string describe_status(int status)
{
    if (WIFEXITED(status))
        return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

inline void print_figure(std::string_view what, const ExitInfo& info)
{
    std::printf("[  figure  ] %.*s: ended %.2f ms after, CPU %.2f ms over its life\n", static_cast<int>(what.size()),
                what.data(), info.ms_to_exit, info.cpu_ms);
}

}  // namespace e2e
