#include "console/web_console.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include <emscripten.h>

// The page's side of the line, given to the module as Module.quillpostLine by web/line_wasm.js.
// clang-format off
EM_JS(void, web_line_write, (const char* bytes, int length), {
    Module.quillpostLine.write(HEAPU8.slice(bytes, bytes + length));
});
// Copies at most capacity waiting bytes into buffer: their count, or -1 once the page closed the line.
EM_JS(int, web_line_take, (unsigned char* buffer, int capacity), {
    return Module.quillpostLine.take(HEAPU8.subarray(buffer, buffer + capacity));
});
// Suspends the program until a byte arrives, the line closes or timeout_ms passes (negative: no limit).
EM_ASYNC_JS(void, web_line_wait, (double timeout_ms), {
    await Module.quillpostLine.wait(timeout_ms);
});
EM_JS(void, web_line_end, (int why), {
    Module.quillpostLine.end(why);
});
// Suspends the program for good: an ended reader runs no more.
EM_ASYNC_JS(void, web_line_halt, (), {
    await new Promise(() => {});
});
// clang-format on

Millis line_now()
{
    return static_cast<Millis>(emscripten_get_now());
}

WebConsole::WebConsole(int local_display)
{
    if (local_display >= 0)
        local_.attach_terminal(local_display, Charset::utf8);
    pending_.reserve(16 * 1024);
}

void WebConsole::output(std::string_view bytes)
{
    local_.mirror(bytes);
    output_encode(bytes, Charset::utf8, pending_);
}

void WebConsole::send()
{
    if (pending_.empty())
        return;
    web_line_write(pending_.data(), static_cast<int>(pending_.size()));
    pending_.clear();
}

bool WebConsole::take_input()
{
    if (closed_)
        return false;
    std::array<unsigned char, 4096> buf;
    for (;;) {
        const int n = web_line_take(buf.data(), static_cast<int>(buf.size()));
        if (n < 0) {
            closed_ = true;
            return false;
        }
        const Millis now = line_now();
        for (int i = 0; i < n; ++i)
            decoder_.push(buf[static_cast<std::size_t>(i)], now);
        if (decoder_.take_interrupt())
            end_program(EndReason::ctrl_c);
        if (n < static_cast<int>(buf.size()))
            return true;
    }
}

void WebConsole::discard_keys()
{
    send();
    take_input();
    decoder_.discard();
}

Key WebConsole::next_key()
{
    send();
    for (;;) {
        const bool open = take_input();
        decoder_.tick(line_now());
        if (auto k = decoder_.pop())
            return static_cast<Key>(*k);
        if (!open)
            end_program(EndReason::input_end);
        local_.trim();  // the screen is out: the grid's upkeep costs the caller no time
        const std::optional<Millis> at = decoder_.deadline();
        web_line_wait(at ? static_cast<double>(std::max<Millis>(*at - line_now(), 0)) : -1.0);
    }
}

void WebConsole::end_program(EndReason why)
{
    send();
    web_line_end(static_cast<int>(why));
    web_line_halt();
    std::abort();  // never reached: the halt does not return
}
