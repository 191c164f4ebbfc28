#pragma once
// Terminal modes: each change pushes its own undo, and every way out runs them.

// Puts a terminal into raw input (no echo, no line editing, no flow control,
// one byte at a time, signals kept) and, for output, no newline translation.
// in_fd or out_fd may be -1. Returns false if neither is a terminal.
bool terminal_enter_raw(int in_fd, int out_fd);

// Undoes every change, newest first. Async-signal-safe; tolerates EIO.
void terminal_restore();

// Hang-up ends the process with status 0; interrupt, quit and terminate restore
// the terminal and end it by the same signal; stop and continue leave and
// re-enter raw mode. SIGPIPE is ignored.
void terminal_install_signals();
