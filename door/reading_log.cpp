#include "door/reading_log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "door/log_line.h"

ReadingLog::~ReadingLog()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int ReadingLog::open_fd() const
{
    // Non-blocking: a FIFO nobody reads is refused at once, and a full one drops a
    // line rather than holding the visit.
    return ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0640);
}

std::string ReadingLog::open(const std::string& path)
{
    const std::string before = std::exchange(path_, path);
    const int fd = open_fd();
    if (fd < 0) {
        const int error = errno;
        path_ = before;
        return "quillpost: cannot open the log " + path + ": " + std::strerror(error);
    }
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
    return {};
}

void ReadingLog::follow_path()
{
    struct stat held {}, named {};
    if (::fstat(fd_, &held) != 0 || !S_ISREG(held.st_mode))
        return;  // a FIFO or a device stays what it was
    if (::stat(path_.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
        return;
    const int fd = open_fd();
    if (fd < 0)
        return;
    ::close(fd_);
    fd_ = fd;
}

void ReadingLog::set_visitor(std::optional<int> node, std::string caller)
{
    node_ = node;
    caller_ = std::move(caller);
}

void ReadingLog::write(std::string_view event)
{
    if (fd_ < 0)
        return;
    follow_path();
    const std::string line = log_line(log_timestamp(std::time(nullptr)), node_, caller_, event);
    // One call, never continued: with O_APPEND the line lands whole after every other node's.
    ssize_t n;
    do
        n = ::write(fd_, line.data(), line.size());
    while (n < 0 && errno == EINTR);
}

void ReadingLog::article_open(std::string_view title, int page_count)
{
    article_left();
    title_ = title;
    seen_.assign(static_cast<std::size_t>(std::max(page_count, 1)), false);
}

void ReadingLog::article_page(int index)
{
    if (index >= 0 && static_cast<std::size_t>(index) < seen_.size())
        seen_[static_cast<std::size_t>(index)] = true;
}

void ReadingLog::article_left()
{
    if (seen_.empty())
        return;
    const auto read = std::count(seen_.begin(), seen_.end(), true);
    write(log_event_article(title_, static_cast<int>(read), static_cast<int>(seen_.size())));
    seen_.clear();
}
