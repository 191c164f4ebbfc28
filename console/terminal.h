#pragma once
// Terminal modes: each change pushes its own undo, and every way out runs them.
// Signals: the ones that end the program reach the key wait through a wake pipe
// while it waits (the console then ends it), and otherwise end the process from
// the handler itself, so the program has two ways out: end_program and a handler.

// Puts a terminal into raw input (no echo, no line editing, no flow control,
// no signals from the keyboard, one byte at a time) and, for output, no newline
// translation. in_fd or out_fd may be -1. At most two changes are held for
// undoing; past them a terminal is left as it is.
void terminal_enter_raw(int in_fd, int out_fd);

// Undoes every change, newest first. Async-signal-safe; tolerates EIO.
void terminal_restore();

// Installs the handlers. Hang-up, interrupt, quit and terminate: while
// terminal_defer_signals(true) holds, the signal number is written to wake_fd
// (one byte) for the wait to act on; otherwise the handler restores the terminal
// and ends the process (terminal_end_by_signal). A window change writes
// terminal_wake_resize to wake_fd. Stop and continue leave and re-enter raw
// mode. SIGPIPE is ignored. Every signal handled is unblocked, whatever the
// parent blocked. wake_fd may be -1.
void terminal_install_signals(int wake_fd);

// The byte a window change writes to the wake pipe.
inline constexpr unsigned char terminal_wake_resize = 0xFF;

// Whether an ending signal is handed to the wait (true only around waits that read the wake pipe).
void terminal_defer_signals(bool on);

// Restores the terminal and ends the process as the signal asks: status 0 for
// a hang-up (the caller has gone), otherwise killed by the same signal.
[[noreturn]] void terminal_end_by_signal(int sig);

// The cursor was hidden on the line written through fd (send() on a socket, never
// blocking): a signal that ends or stops the program shows it there, a continue hides
// it again. terminal_cursor_shown: the program showed it itself on its way out.
void terminal_cursor_hidden(int fd, bool socket);
void terminal_cursor_shown();
