#pragma once
// The reading log: a file any number of nodes append to, one write(2) per line,
// following its path when the file is rotated away.

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ReadingLog {
public:
    ReadingLog() = default;
    ReadingLog(const ReadingLog&) = delete;
    ReadingLog& operator=(const ReadingLog&) = delete;
    ~ReadingLog();

    // Opens the file for appending (created if missing); a one-line message on failure, else empty.
    std::string open(const std::string& path);
    // Who the lines are about; the caller's name is cleaned when written.
    void set_visitor(std::optional<int> node, std::string caller);

    // Writes one line for the event, stamped now. Nothing when no file is open. When
    // the path no longer names the file held (rotated, or removed), it is opened
    // again first; should that fail, the line goes to the file held. A line the
    // file could not take whole is ended before the next one, and the first
    // failure is told once on standard error.
    void write(std::string_view event);

    // The article being read: its line is written when it is left, with the pages seen.
    void article_open(std::string_view title, int page_count);
    void article_page(int index);
    void article_left();

private:
    static int open_fd(const std::string& path);
    void follow_path();

    int fd_ = -1;
    std::string path_;
    long visit_ = 0;             // the process id, on every line
    bool line_cut_ = false;      // the last line went out in part: end it first
    bool failure_told_ = false;
    std::optional<int> node_;
    std::string caller_;
    std::string title_;
    std::vector<bool> seen_;  // empty: no article open
};
