#pragma once
// Writes bytes to a descriptor in full, retrying partial writes and EINTR.

#include <string_view>

// Returns false when the descriptor failed (closed, full, hung up); the rest is dropped.
bool fd_write_all(int fd, std::string_view bytes);
