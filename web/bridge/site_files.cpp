// The site's files, listed and read at start, with their content types and security fields.
#include "web/bridge/site_files.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Loads a folder into memory once and answers requests from that copy. site_load lists the folder,
// reads each regular file through read_whole and stores it under "/" plus its name, with a
// finished response header whose type comes from content_type. site_find then only looks up a key,
// so serving touches no disk. site_status_response builds replies that have no file, and shares
// the security fields with the file headers.
struct ContentType {
    std::string_view suffix;
    std::string_view type;
};

constexpr ContentType content_types[] = {
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".ico", "image/x-icon"},
    {".wasm", "application/wasm"},
    {".txt", "text/plain; charset=utf-8"},
};

// Suffixes match case-sensitively, so "A.HTML" falls through to application/octet-stream. Because
// responses carry nosniff, a script or style sheet served under that fallback type is refused by
// browsers; a new kind of file needs its own table entry.
std::string_view content_type(std::string_view name)
{
    for (const auto& entry : content_types)
        if (name.size() > entry.suffix.size() && name.ends_with(entry.suffix)) return entry.type;
    return "application/octet-stream";
}

// Reads a whole regular file through its descriptor; false with errno set on failure.
bool read_whole(int dir_fd, const char* name, std::string& out)
{
    // O_NOFOLLOW makes a symbolic link fail here even if it replaced the file after the listing
    // checked it, and O_NONBLOCK keeps the open from hanging on a FIFO.
    const int fd = openat(dir_fd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EISDIR;
        return false;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) out.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0) break;
        else if (errno != EINTR) {
            // close may overwrite errno, which the caller prints.
            const int saved = errno;
            close(fd);
            errno = saved;
            return false;
        }
    }
    close(fd);
    return true;
}

}  // namespace

// Each field ends in CRLF and no blank line follows, so callers can append further fields.
std::string_view site_security_fields()
{
    return "Content-Security-Policy: default-src 'self'; style-src 'self' 'unsafe-inline'; connect-src 'self'\r\n"
           "X-Content-Type-Options: nosniff\r\n";
}

SiteLoad site_load(const std::string& dir)
{
    SiteLoad out;
    const int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) {
        out.error = "cannot open the site folder " + dir + ": " + std::strerror(errno);
        return out;
    }
    // The listing takes over the descriptor it is given and closedir closes it; the duplicate
    // leaves dir_fd open for the fstatat and openat calls.
    DIR* listing = fdopendir(dup(dir_fd));
    if (!listing) {
        out.error = "cannot list the site folder " + dir + ": " + std::strerror(errno);
        close(dir_fd);
        return out;
    }
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        // This also drops the "." and ".." entries.
        if (name.empty() || name.front() == '.') continue;
        struct stat st{};
        // Links are not followed, so a symbolic link is skipped like a subfolder. An entry that
        // cannot be examined is passed over quietly, whereas a failed read ends the load.
        if (fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        SiteFile file;
        if (!read_whole(dir_fd, name.c_str(), file.body)) {
            // Files read before the failure stay in out.site, so callers must test error rather
            // than whether the map is empty.
            out.error = "cannot read " + dir + "/" + name + ": " + std::strerror(errno);
            break;
        }
        // The length is taken from the bytes actually read, so header and body agree even if the
        // file changed size meanwhile.
        file.header = "HTTP/1.1 200 OK\r\nContent-Type: " + std::string(content_type(name)) +
                      "\r\nContent-Length: " + std::to_string(file.body.size()) +
                      "\r\nCache-Control: no-cache\r\n" + std::string(site_security_fields()) +
                      "Connection: close\r\n\r\n";
        out.site.files.emplace("/" + name, std::move(file));
    }
    closedir(listing);
    close(dir_fd);
    if (out.error.empty() && out.site.files.empty()) out.error = "the site folder " + dir + " holds no file";
    return out;
}

// The whole path must equal a key: "/app.js?v=2" finds nothing, since no query is stripped. The
// pointer refers into site and lasts only as long as that entry.
const SiteFile* site_find(const Site& site, std::string_view path)
{
    if (path == "/") path = "/index.html";
    const auto found = site.files.find(path);
    return found == site.files.end() ? nullptr : &found->second;
}

std::string site_status_response(int status, std::string_view reason)
{
    // The body repeats the status line's text: 404 with "Not Found" gives "404 Not Found" and a
    // newline, so Content-Length is 14.
    const std::string body = std::to_string(status) + " " + std::string(reason) + "\n";
    return "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) +
           "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
           std::string(site_security_fields()) + "Connection: close\r\n\r\n" + body;
}
