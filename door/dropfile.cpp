#include "door/dropfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "console/line.h"
#include "door/duration.h"
#include "door/whole_number.h"

namespace {

constexpr int door32_lines = 11;
constexpr int door_sys_lines = 52;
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

std::string quoted(std::string_view s)
{
    std::string out = "'";
    for (unsigned char c : s.substr(0, 40))
        out += (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
    return out + (s.size() > 40 ? "...'" : "'");
}

DropfileFault too_short(DropfileKind kind, std::size_t have)
{
    const int want = kind == DropfileKind::door32 ? door32_lines : door_sys_lines;
    return {static_cast<int>(have) + 1, std::string("missing: ") + (kind == DropfileKind::door32 ? "DOOR32.SYS" : "DOOR.SYS") +
                                            " has " + std::to_string(want) + " lines, this file " + std::to_string(have)};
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
    const auto minutes = field_number(line[8]);
    if (!minutes || *minutes * 60 > duration_max_seconds) {
        r.fault = DropfileFault{9, "time left " + quoted(line[8]) + " is not a number of minutes"};
        return;
    }
    f.time_left_s = *minutes * 60;
    f.ascii_only = trim(line[9]) == "0";
    f.node = node_number(line[10]);
}

void parse_door_sys(const std::vector<std::string_view>& line, DropfileParse& r)
{
    Dropfile& f = r.file;
    f.comm = same_ignoring_case(trim(line[0]), "COM0:") || same_ignoring_case(trim(line[0]), "COM0")
                 ? CommType::local
                 : CommType::serial;
    f.node = node_number(line[3]);
    f.caller = std::string(trim(line[9]));
    if (const auto seconds = field_number(line[17]); seconds && *seconds <= duration_max_seconds) {
        f.time_left_s = *seconds;
    } else if (const auto minutes = field_number(line[18]); minutes && *minutes * 60 <= duration_max_seconds) {
        f.time_left_s = *minutes * 60;
    } else {
        r.fault = DropfileFault{18, "time left is not a number: " + quoted(line[17]) + " (seconds) and line 19 " +
                                        quoted(line[18]) + " (minutes)"};
        return;
    }
    f.ascii_only = same_ignoring_case(trim(line[19]), "NG");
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
    return {};
}

DropfileKind dropfile_kind(std::string_view path, std::string_view text)
{
    const auto slash = path.rfind('/');
    const std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (same_ignoring_case(base, "door32.sys"))
        return DropfileKind::door32;
    if (same_ignoring_case(base, "door.sys"))
        return DropfileKind::door_sys;
    const auto lines = split_lines(text);
    const bool com_port = !lines.empty() && lines[0].size() >= 3 && same_ignoring_case(lines[0].substr(0, 3), "COM");
    return com_port || lines.size() >= door_sys_lines ? DropfileKind::door_sys : DropfileKind::door32;
}

DropfileParse dropfile_parse(DropfileKind kind, std::string_view text)
{
    DropfileParse r;
    r.file.kind = kind;
    const auto lines = split_lines(text);
    const std::size_t want = kind == DropfileKind::door32 ? door32_lines : door_sys_lines;
    if (lines.size() < want) {
        r.fault = too_short(kind, lines.size());
        return r;
    }
    if (kind == DropfileKind::door32)
        parse_door32(lines, r);
    else
        parse_door_sys(lines, r);
    return r;
}

std::string dropfile_load(const std::string& path, Dropfile& out)
{
    const std::string where = "quillpost: " + path + ": ";
    // Opened without waiting for a FIFO's writer (none: an empty file), then read as usual.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return where + std::strerror(errno);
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
    DropfileParse r = dropfile_parse(dropfile_kind(path, text), text);
    if (r.fault)
        return where + (r.fault->line ? "line " + std::to_string(r.fault->line) + ": " : "") + r.fault->fault;
    if (r.file.comm == CommType::telnet)
        if (const std::string fault = socket_handle_fault(r.file.handle); !fault.empty())
            return where + "line 2: socket handle " + std::to_string(r.file.handle) + " is " + fault;
    out = std::move(r.file);
    return {};
}
