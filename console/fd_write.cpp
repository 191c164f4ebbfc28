#include "console/fd_write.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console/same_file.h"

bool fd_write_all(int fd, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, -1) < 0 && errno != EINTR)
                return false;
        } else {
            return false;
        }
    }
    return true;
}

namespace {

// Opens the same pipe or terminal again with a description of our own, so that
// O_NONBLOCK does not reach whoever else shares the descriptor (the shell after us).
int reopen_nonblocking(int fd, const struct stat& st)
{
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const int twin = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (twin < 0)
        return -1;
    struct stat ts {};
    if (::fstat(twin, &ts) != 0 || !same_file(st, ts)) {  // a pseudo-terminal master opens a new terminal
        ::close(twin);
        return -1;
    }
    return twin;
}

}  // namespace

WriteEnd fd_write_end(int fd)
{
    WriteEnd end;
    end.fd = fd;
    end.original = fd;
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return end;
    if (S_ISSOCK(st.st_mode)) {
        end.socket = true;
        return end;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK))
        return end;  // already non-blocking: it was made so by whoever started us
    if (S_ISFIFO(st.st_mode) || (S_ISCHR(st.st_mode) && ::isatty(fd))) {
        const int twin = reopen_nonblocking(fd, st);
        if (twin >= 0) {  // otherwise writes to the shared description may block
            end.fd = twin;
            end.owned = true;
        }
    }
    return end;
}

void fd_write_end_close(WriteEnd& end)
{
    if (end.owned && end.fd >= 0)
        ::close(end.fd);
    end = WriteEnd{};
}

ssize_t fd_write_some(const WriteEnd& end, std::string_view bytes)
{
    if (end.socket)
        return ::send(end.fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    return ::write(end.fd, bytes.data(), bytes.size());
}
