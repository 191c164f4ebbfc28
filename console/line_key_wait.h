#pragma once
// The key wait both shells run around the line engine, over the shell's own send, act and wait.

#include "console/line.h"
#include "console/line_engine.h"
#include "console/local_console.h"

// Sends what is queued and asks the engine for a key until one comes: an end goes
// to act, and with nothing left to send, wait(wake_at) takes input until wake_at
// (none: for ever). The steps are called directly, never through a pointer, so a
// wait may suspend the program (a browser's Asyncify).
template <class Send, class Act, class Wait>
Key line_key_wait(LineEngine& engine, LocalConsole& local, Send&& send, Act&& act, Wait&& wait)
{
    for (;;) {
        send();
        const LineAnswer answer = engine.key(line_now());
        if (answer.key)
            return *answer.key;
        act(answer);
        if (!engine.pending().empty())
            continue;  // what a deadline said goes out before the wait
        local.trim();  // the screen is out: the grid's upkeep costs the caller no time
        wait(answer.wake_at);
    }
}
