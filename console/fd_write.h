#pragma once
// Writes bytes to a descriptor: in full, or one attempt that never blocks.

#include <string_view>
#include <sys/types.h>

// Writes every byte, waiting in poll for as long as the descriptor is full;
// false when it failed (closed, hung up), and the rest is dropped.
bool fd_write_all(int fd, std::string_view bytes);

// A way to write to a descriptor without blocking: a private non-blocking
// description of the same pipe or terminal, send(MSG_DONTWAIT) on a socket, or
// the descriptor itself where writes never block (files, /dev/null).
struct WriteEnd {
    int fd = -1;          // where to write
    int original = -1;    // the descriptor it stands for (poll this one for POLLOUT)
    bool socket = false;
    bool owned = false;   // fd was opened here
};

WriteEnd fd_write_end(int fd);
void fd_write_end_close(WriteEnd& end);

// One write attempt: the count written, or -1 with errno (EAGAIN: the line is full).
ssize_t fd_write_some(const WriteEnd& end, std::string_view bytes);
