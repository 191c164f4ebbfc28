#include "console/web_console.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include <emscripten.h>

#include "console/line_key_wait.h"
#include "console/local_console.h"
#include "content/reader_constants.h"

namespace {

// Bytes taken from the page at once; what a take gets beyond one key is typed ahead.
constexpr int take_chunk = 4096;

}  // namespace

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
    : engine_(LineEngineSetup{false, Charset::utf8, &local_})
{
    if (local_display >= 0)
        local_.attach_terminal(local_display, Charset::utf8);
}

void WebConsole::act(const LineAnswer& answer)
{
    if (answer.end)
        end_program(*answer.end);
}

void WebConsole::send()
{
    const std::string_view out = engine_.pending();
    if (out.empty())
        return;
    web_line_write(out.data(), static_cast<int>(out.size()));
    engine_.wrote(out.size());
}

void WebConsole::take_input()
{
    std::array<unsigned char, take_chunk> buf;
    for (;;) {
        const int n = web_line_take(buf.data(), take_chunk);
        if (n < 0)
            return act(engine_.input_ended(false));
        if (n == 0)
            return;
        act(engine_.received({buf.data(), static_cast<std::size_t>(n)}, take_chunk, line_now()));
        if (n < take_chunk)
            return;
    }
}

void WebConsole::discard(Discard what)
{
    send();
    // What the page holds now is all that waits: the keys it is given meanwhile come after.
    if (engine_.discard_begin(what))
        take_input();
    engine_.discard_end();
}

Key WebConsole::next_key()
{
    return line_key_wait(
        engine_, local_, [this] { send(); }, [this](const LineAnswer& answer) { act(answer); },
        [this](std::optional<Millis> wake_at) {
            const double timeout_ms = wake_at ? static_cast<double>(std::max<Millis>(*wake_at - line_now(), 0)) : -1.0;
            web_line_wait(timeout_ms);
            take_input();
        });
}

void WebConsole::hide_cursor()
{
    engine_.control(cursor_hide);
}

void WebConsole::end_program(EndReason why)
{
    if (LineWatcher* watcher = engine_.watcher())
        watcher->on_end(why);
    send();
    web_line_end(static_cast<int>(why));
    web_line_halt();
    std::abort();  // never reached: the halt does not return
}
