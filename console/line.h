#pragma once
// The caller's line: which descriptors it is, whether it speaks telnet, and what
// else a key wait wakes for (deadlines, a new window size, the end of the program).

#include <cstdint>
#include <optional>
#include <string>

#include "console/key_decoder.h"
#include "console/output_encoder.h"

enum class TelnetMode : std::uint8_t { automatic, on, off };  // automatic: on when the input descriptor is a socket

// Why the program ends, as whoever watches the line is told.
// ascii_terminal: a caller turned away because the terminal has no ANSI.
enum class EndReason : std::uint8_t { quit, instant_quit, ctrl_c, input_end, hang_up, idle, time_up, signal, ascii_terminal };

struct WindowSize {
    int columns = 0;  // 0 x 0: unknown
    int rows = 0;
};

struct LineSetup {
    int in_fd = 0;  // the caller's line (a socket may be both)
    int out_fd = 1;
    TelnetMode telnet = TelnetMode::automatic;
    std::optional<Charset> charset;  // overrides the automatic choice
    bool board = false;              // a board's dropfile: the board stands between, its caller is not asked
};

// What a watcher's deadline comes to.
struct LineVerdict {
    bool wake = false;             // the current key wait returns KEY_EXTENDED then SCAN_TIMEOUT
    std::optional<EndReason> end;  // the program ends, once what was said is queued
};
inline constexpr LineVerdict line_verdict_none{false, std::nullopt};
inline constexpr LineVerdict line_verdict_wake{true, std::nullopt};

// What a new window size comes to.
enum class LineResize : std::uint8_t {
    none,
    wake,     // the current key wait returns KEY_EXTENDED then SCAN_RESIZE
    hold,     // what the watcher said covers the screen; keys go to on_held_key, the loops' output waits
    repaint,  // the screen the loops drew is sent again (a hold ends)
};

// What a key at a held screen comes to.
struct LineHeldKey {
    bool repaint = false;          // the hold ends and the screen comes back
    std::optional<EndReason> end;  // the program ends
};

// Things a key wait must also wake for: deadlines and a new window size.
class LineWatcher {
public:
    virtual ~LineWatcher() = default;
    // Steady-clock milliseconds at which on_deadline must run, if any.
    virtual std::optional<Millis> deadline() const = 0;
    // Appends to say what the caller is to be sent (stored bytes, CR LF line breaks).
    virtual LineVerdict on_deadline(Millis now, std::string& say) = 0;
    // A byte came from the caller (telnet negotiation excluded).
    virtual void on_input(Millis now) = 0;
    // The window changed (SIGWINCH or NAWS); say gets what the caller is to be sent, as on_deadline's.
    virtual LineResize on_resize(WindowSize size, std::string& say) = 0;
    // A key that came while the screen is held (the rest of an extended key is dropped unseen).
    virtual LineHeldKey on_held_key(Key key) = 0;
    // Once, just before the program ends, in normal context (called by the shell).
    virtual void on_end(EndReason why) = 0;
};

// Whether fd is an open socket.
bool line_is_socket(int fd);
// Whether the line speaks telnet: told so, or left automatic on a socket.
bool line_speaks_telnet(const LineSetup& setup);

// Steady-clock milliseconds, the clock of every deadline.
Millis line_now();

// The sooner of two deadlines, either of which may be absent.
inline std::optional<Millis> line_earliest(std::optional<Millis> a, std::optional<Millis> b)
{
    if (!a || !b)
        return a ? a : b;
    return *a < *b ? a : b;
}
