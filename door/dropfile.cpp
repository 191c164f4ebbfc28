#include "door/dropfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "console/line.h"
#include "door/duration.h"
#include "door/log_line.h"
#include "door/whole_number.h"

namespace {

constexpr int door32_lines = 11;
constexpr int door_sys_lines = 52;
constexpr int dorinfo_lines = 12;
// Far above any real dropfile; a bigger file is not one.
constexpr std::size_t dropfile_max_bytes = 64 * 1024;

std::vector<std::string_view> split_lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos)
            break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// A field's whole number of at most nine digits, spaces around it allowed.
std::optional<long> field_number(std::string_view s)
{
    return whole_number(trim(s), 999'999'999);
}

bool same_ignoring_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// A time left in the given unit, held at the longest duration taken.
std::optional<long> time_field(std::string_view s, long unit_s)
{
    const auto n = whole_number_at_most(trim(s), duration_max_seconds / unit_s);
    return n ? std::optional<long>(*n * unit_s) : std::nullopt;
}

// A field as a fault message shows it: controls masked and code page 437 shown, as the log shows names.
std::string quoted(std::string_view s)
{
    return "'" + log_clean(s) + "'";
}

struct KindShape {
    const char* name;  // as a sysop knows it
    std::size_t lines;  // the fewest a good file has
};

KindShape kind_shape(DropfileKind kind)
{
    switch (kind) {
    case DropfileKind::door32: return {"DOOR32.SYS", door32_lines};
    case DropfileKind::door_sys: return {"DOOR.SYS", door_sys_lines};
    case DropfileKind::dorinfo: return {"DORINFOn.DEF", dorinfo_lines};
    case DropfileKind::unknown: break;
    }
    return {"", 0};
}

DropfileFault too_short(DropfileKind kind, std::size_t have)
{
    const KindShape shape = kind_shape(kind);
    return {static_cast<int>(have) + 1, std::string("missing: ") + shape.name + " has " + std::to_string(shape.lines) +
                                            " lines, this file " + std::to_string(have)};
}

bool starts_com(std::string_view s)
{
    s = trim(s);
    return s.size() >= 3 && same_ignoring_case(s.substr(0, 3), "COM");
}

bool local_port(std::string_view s)
{
    return same_ignoring_case(trim(s), "COM0:") || same_ignoring_case(trim(s), "COM0");
}

std::string_view base_name(std::string_view path)
{
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The n of a name DORINFOn.DEF (any case, n possibly empty); nullopt for any other name.
std::optional<std::string_view> dorinfo_digits(std::string_view path)
{
    const std::string_view base = base_name(path);
    if (base.size() < 11 || !same_ignoring_case(base.substr(0, 7), "dorinfo") ||
        !same_ignoring_case(base.substr(base.size() - 4), ".def"))
        return std::nullopt;
    return base.substr(7, base.size() - 11);
}

std::optional<int> node_number(std::string_view s)
{
    const auto n = field_number(s);
    return n ? std::optional<int>(static_cast<int>(*n)) : std::nullopt;
}

void parse_door32(const std::vector<std::string_view>& line, DropfileParse& r)
{
    Dropfile& f = r.file;
    const std::string_view comm = trim(line[0]);
    if (comm == "0") f.comm = CommType::local;
    else if (comm == "1") f.comm = CommType::serial;
    else if (comm == "2") f.comm = CommType::telnet;
    else {
        r.fault = DropfileFault{1, "comm type " + quoted(line[0]) + " is not 0 (local), 1 (serial) or 2 (telnet)"};
        return;
    }
    if (f.comm == CommType::telnet) {
        const auto handle = field_number(line[1]);
        if (!handle) {
            r.fault = DropfileFault{2, "socket handle " + quoted(line[1]) + " is not a number"};
            return;
        }
        f.handle = static_cast<int>(*handle);
    }
    f.caller = std::string(trim(trim(line[6]).empty() ? line[5] : line[6]));
    const auto seconds = time_field(line[8], 60);
    if (!seconds) {
        r.fault = DropfileFault{9, "time left " + quoted(line[8]) + " is not a number of minutes"};
        return;
    }
    f.time_left_s = *seconds;
    f.ascii_only = trim(line[9]) == "0";
    f.node = node_number(line[10]);
}

void parse_door_sys(const std::vector<std::string_view>& line, DropfileParse& r)
{
    Dropfile& f = r.file;
    f.comm = local_port(line[0]) ? CommType::local : CommType::serial;
    f.node = node_number(line[3]);
    f.caller = std::string(trim(line[9]));
    if (const auto seconds = time_field(line[17], 1)) {
        f.time_left_s = *seconds;
    } else if (const auto minutes = time_field(line[18], 60)) {
        f.time_left_s = *minutes;
    } else {
        r.fault = DropfileFault{18, "time left is not a number: " + quoted(line[17]) + " (seconds) and line 19 " +
                                        quoted(line[18]) + " (minutes)"};
        return;
    }
    f.ascii_only = same_ignoring_case(trim(line[19]), "NG");
}

void parse_dorinfo(const std::vector<std::string_view>& line, DropfileParse& r)
{
    Dropfile& f = r.file;
    f.comm = local_port(line[3]) ? CommType::local : CommType::serial;
    const std::string_view first = trim(line[6]);
    const std::string_view last = trim(line[7]);
    f.caller = std::string(first) + (!first.empty() && !last.empty() ? " " : "") + std::string(last);
    f.ascii_only = trim(line[9]) == "0";
    const auto seconds = time_field(line[11], 60);
    if (!seconds) {
        r.fault = DropfileFault{12, "time left " + quoted(line[11]) + " is not a number of minutes"};
        return;
    }
    f.time_left_s = *seconds;
}

}  // namespace

std::string socket_handle_fault(int fd)
{
    if (!line_is_socket(fd))
        return "not an open socket";
    int listening = 0, type = 0;
    socklen_t len = sizeof listening;
    if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) == 0 && listening)
        return "a listening socket, not a caller's connection";  // no key would ever come
    len = sizeof type;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) == 0 && type != SOCK_STREAM)
        return "not a stream socket";
    sockaddr_storage peer{};
    socklen_t peer_len = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_len) != 0 && errno == ENOTCONN)
        return "a socket with no peer: not connected to a caller";
    return {};
}

DropfileKind dropfile_kind(std::string_view path, std::string_view text)
{
    const std::string_view base = base_name(path);
    if (same_ignoring_case(base, "door32.sys"))
        return DropfileKind::door32;
    if (same_ignoring_case(base, "door.sys"))
        return DropfileKind::door_sys;
    if (dorinfo_digits(path))
        return DropfileKind::dorinfo;
    const auto lines = split_lines(text);
    if (!lines.empty() && starts_com(lines[0]))
        return DropfileKind::door_sys;
    if (lines.size() >= door_sys_lines)
        return DropfileKind::door_sys;
    if (lines.size() >= 4 && starts_com(lines[3]))
        return DropfileKind::dorinfo;
    if (!lines.empty() && (trim(lines[0]) == "0" || trim(lines[0]) == "1" || trim(lines[0]) == "2"))
        return DropfileKind::door32;
    return DropfileKind::unknown;
}

std::optional<int> dorinfo_node(std::string_view path)
{
    const auto digits = dorinfo_digits(path);
    const auto n = digits ? whole_number(*digits, 999) : std::nullopt;
    return n ? std::optional<int>(static_cast<int>(*n)) : std::nullopt;
}

DropfileParse dropfile_parse(DropfileKind kind, std::string_view text)
{
    DropfileParse r;
    r.file.kind = kind;
    if (kind == DropfileKind::unknown) {
        r.fault = DropfileFault{0, "not a dropfile this program reads (DOOR32.SYS, DOOR.SYS or DORINFOn.DEF)"};
        return r;
    }
    const auto lines = split_lines(text);
    if (lines.size() < kind_shape(kind).lines) {
        r.fault = too_short(kind, lines.size());
        return r;
    }
    switch (kind) {
    case DropfileKind::door32: parse_door32(lines, r); break;
    case DropfileKind::door_sys: parse_door_sys(lines, r); break;
    case DropfileKind::dorinfo: parse_dorinfo(lines, r); break;
    case DropfileKind::unknown: break;
    }
    return r;
}

std::string dropfile_load(const std::string& path, Dropfile& out)
{
    const std::string where = "quillpost: " + path + ": ";
    // Opened without waiting for a FIFO's writer (none: an empty file), then read as usual.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return where + std::strerror(errno);
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return where + "not a regular file: a dropfile is a file the board writes";
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::string text;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            return where + std::strerror(e);
        }
        if (n == 0)
            break;
        text.append(buf, static_cast<std::size_t>(n));
        if (text.size() > dropfile_max_bytes) {
            ::close(fd);
            return where + "larger than 64 KiB: not a dropfile";
        }
    }
    ::close(fd);
    const DropfileKind kind = dropfile_kind(path, text);
    DropfileParse r = dropfile_parse(kind, text);
    if (kind == DropfileKind::dorinfo)
        r.file.node = dorinfo_node(path);
    if (r.fault)
        return where + (r.fault->line ? "line " + std::to_string(r.fault->line) + ": " : "") + r.fault->fault;
    if (r.file.comm == CommType::telnet)
        if (const std::string fault = socket_handle_fault(r.file.handle); !fault.empty())
            return where + "line 2: socket handle " + std::to_string(r.file.handle) + " is " + fault;
    out = std::move(r.file);
    return {};
}
