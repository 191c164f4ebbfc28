#include "door/reading_log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "console/same_file.h"
#include "door/log_line.h"

ReadingLog::~ReadingLog()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int ReadingLog::open_fd(const std::string& path)
{
    // Non-blocking: a FIFO nobody reads is refused at once, and a full one drops a
    // line rather than holding the visit.
    return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0640);
}

std::string ReadingLog::open(const std::string& path)
{
    const int fd = open_fd(path);
    if (fd < 0) {
        const int error = errno;
        return "quillpost: cannot open the log " + path + ": " + std::strerror(error);
    }
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
    path_ = path;
    visit_ = static_cast<long>(::getpid());
    return {};
}

void ReadingLog::follow_path()
{
    struct stat held {}, named {};
    if (::fstat(fd_, &held) != 0 || !S_ISREG(held.st_mode))
        return;  // a FIFO or a device stays what it was
    if (::stat(path_.c_str(), &named) == 0 && same_file(named, held))
        return;
    const int fd = open_fd(path_);
    if (fd < 0)
        return;
    ::close(fd_);
    fd_ = fd;
    line_cut_ = false;  // a cut line stays in the file it was cut in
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
    std::string line = log_line(log_timestamp(std::time(nullptr)), node_, caller_, event, visit_);
    if (line_cut_)
        line.insert(line.begin(), '\n');  // the cut line ends here, so this one starts whole
    // One call, never continued: with O_APPEND the line lands whole after every other node's.
    ssize_t n;
    do
        n = ::write(fd_, line.data(), line.size());
    while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(line.size())) {
        line_cut_ = false;
        return;
    }
    const std::string why = n < 0 ? std::strerror(errno) : "a line went out in part (is the disk full?)";
    if (n > 0)
        line_cut_ = line[static_cast<std::size_t>(n) - 1] != '\n';
    if (line_cut_) {  // end it now if the file takes one byte more
        do
            n = ::write(fd_, "\n", 1);
        while (n < 0 && errno == EINTR);
        line_cut_ = n != 1;
    }
    if (!failure_told_) {
        failure_told_ = true;
        const std::string told = "quillpost: the log " + path_ + " is failing: " + why + "\n";
        [[maybe_unused]] const ssize_t ignored = ::write(2, told.data(), told.size());
    }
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
