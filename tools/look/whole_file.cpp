#include "tools/look/whole_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "console/fd_write.h"

std::string whole_file_write(const std::string& path, std::string_view bytes)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string temporary = folder + "." + base + "." + std::to_string(getpid()) + ".part";

    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return std::strerror(errno);
    std::string reason;
    errno = 0;
    if (!fd_write_all(fd, bytes))
        reason = errno != 0 ? std::strerror(errno) : "the write stopped short";
    if (::close(fd) != 0 && reason.empty())
        reason = std::strerror(errno);
    if (reason.empty() && std::rename(temporary.c_str(), path.c_str()) != 0)
        reason = std::strerror(errno);
    if (!reason.empty())
        ::unlink(temporary.c_str());
    return reason;
}
