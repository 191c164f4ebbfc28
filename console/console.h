#pragma once
// Screen output and key input, as every loop of the reader uses them.

#include <string_view>

#include "console/key_decoder.h"
#include "console/line.h"
#include "console/local_console.h"
#include "content/issue.h"

// The one interface from the loops and the door kit to the console: where output
// goes and keys come from (a shell around the line engine, or a test's script).
class ConsoleDevice {
public:
    virtual ~ConsoleDevice() = default;
    // Queues bytes for standard output (line breaks already CR LF); they go out
    // before the next key is awaited.
    virtual void output(std::string_view bytes) = 0;
    // Queues a text with LF line breaks, sent as CR LF, and one CR LF more if line_break.
    virtual void output_text(std::string_view text, bool line_break);
    // Discards every key waiting, never blocks.
    virtual void discard_keys() = 0;
    // Discards the keys typed while output was being sent; keys that came with
    // the last key taken, when nothing was output since, stay.
    virtual void discard_typed_ahead() { discard_keys(); }
    // Sends what is queued, then blocks for one key; the end of input ends the program.
    virtual Key next_key() = 0;
    virtual LocalConsole& local() = 0;
    // Sends what is queued, tells the line's watcher why, puts the terminal back
    // and ends the process with status 0.
    [[noreturn]] virtual void end_program(EndReason why) = 0;
    // Who else a key wait wakes for (nullptr: nobody).
    virtual void watch(LineWatcher* watcher) = 0;
    // The caller's window; 0 x 0 if unknown.
    virtual WindowSize window_size() const = 0;
    // The character set the caller is sent.
    virtual Charset charset() const = 0;
    // Hides the caller's cursor; every way out of the program shows it again.
    virtual void hide_cursor() {}
    // Waits once for the answers to what the line asked at its start (the
    // caller's character set, a telnet client's window); at most a second.
    virtual void await_start_answers() {}
    // The rule that chose the character set, as the reading log names it; empty when untold.
    virtual std::string_view charset_chosen_by() const { return {}; }
    // Whether the line speaks telnet (a socket, or a far end that began to).
    virtual bool speaks_telnet() const { return false; }
};

void console_attach(ConsoleDevice& device);
ConsoleDevice& console();

// Writes a stored screen and one line break.
void show_screen(const Screen& screen);
void show_screen(std::string_view text);
// Writes a text as it is, with no line break added.
void show_text(std::string_view text);
// Discards the keys typed ahead.
void flush_keys();
// Hides the cursor until the program ends.
void hide_cursor();
// Discards the keys typed while a screen was being sent, then waits for a fresh one.
Key wait_key();
// Waits for a key, taking one already waiting.
Key get_key();
[[noreturn]] void exit_program(EndReason why = EndReason::quit);

// The local text-console operations (1-based, inclusive rectangles).
void set_text_colours(int foreground, int background);
void set_text_window(int left, int top, int right, int bottom);
void write_string(std::string_view text);
void save_rect(const Rect& r, std::span<unsigned char> buffer);
void restore_rect(const Rect& r, std::span<const unsigned char> buffer);
