#pragma once
// The dropfiles boards write for a door: DOOR32.SYS (11 lines), DOOR.SYS (52 lines) and DORINFOn.DEF (12 lines).

#include <optional>
#include <string>
#include <string_view>

enum class DropfileKind : unsigned char { door32, door_sys, dorinfo, unknown };
enum class CommType : unsigned char { local, serial, telnet };

struct Dropfile {
    DropfileKind kind = DropfileKind::door32;
    CommType comm = CommType::local;
    int handle = -1;              // the inherited socket, for telnet
    std::string caller;           // as the board wrote it: outside input, clean before showing
    std::optional<int> node;
    long time_left_s = 0;
    bool ascii_only = false;
};

struct DropfileFault {
    int line = 0;  // 1-based; 0: the file as a whole
    std::string fault;
};

struct DropfileParse {
    Dropfile file;
    std::optional<DropfileFault> fault;
};

// The kind a file is, from its name (any case), else from its shape; unknown
// when it is none of the three.
DropfileKind dropfile_kind(std::string_view path, std::string_view text);

// The node a DORINFOn.DEF names by its digits n (DORINFO1.DEF: node 1); none for DORINFO.DEF or another name.
std::optional<int> dorinfo_node(std::string_view path);

// Reads the lines the door needs; CR LF and LF endings both. Does no I/O.
DropfileParse dropfile_parse(DropfileKind kind, std::string_view text);

// Why descriptor fd cannot be the caller's line ("not an open socket", a
// listener, a datagram socket); empty when it can.
std::string socket_handle_fault(int fd);

// Reads and parses the regular file at path (a FIFO or device is refused, never
// waited on) and checks a telnet handle is a connected stream socket.
// Returns a one-line message naming the file, the line and the fault, or empty.
std::string dropfile_load(const std::string& path, Dropfile& out);
