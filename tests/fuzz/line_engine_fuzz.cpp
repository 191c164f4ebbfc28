// Fuzz target: the line engine under any order of reads, key waits, output, writes,
// discards, deadlines, window sizes (held screens, repaints), the start's questions and
// hang-ups never faults, keeps its queue bounded, never gives a scan code alone, and
// once the caller has gone never waits again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/line_engine.h"

namespace {

// The input, read a byte or a run of bytes at a time; zeros once it is used up.
struct Script {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;

    bool done() const { return at >= size; }
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    std::span<const unsigned char> run(std::size_t n)
    {
        n = std::min(n, size - std::min(at, size));
        const std::span<const unsigned char> r{data + at, n};
        at += n;
        return r;
    }
};

// A watcher whose deadline, words, verdicts and answers to sizes and held keys the input chooses.
struct Watcher final : LineWatcher {
    std::optional<Millis> at;
    std::uint8_t verdict = 0;
    std::uint8_t resize = 0;
    std::size_t said = 0;  // bytes it said

    std::optional<Millis> deadline() const override { return at; }
    LineVerdict on_deadline(Millis, std::string& say) override
    {
        at.reset();
        said += 12;
        say += "\a\xff time\r\n";
        if (verdict % 3 == 1)
            return line_verdict_wake;
        if (verdict % 3 == 2)
            return {false, EndReason::time_up};
        return line_verdict_none;
    }
    void on_input(Millis) override {}
    LineResize on_resize(WindowSize, std::string& say) override
    {
        const auto what = static_cast<LineResize>(resize++ % 4);
        if (what == LineResize::hold) {
            say += "\x1b[2J\x1b[Hsmall";
            said += 16;
        }
        return what;
    }
    LineHeldKey on_held_key(Key key) override
    {
        if (key == 'q')
            return {false, EndReason::quit};
        return {key == 'c', std::nullopt};
    }
    void on_end(EndReason) override {}
};

// Bytes for the caller: stored CP437 with a 0xFF and every glyph class; a screen is large,
// so that a queue that grows by one for each event outgrows its bound at once.
const std::string screen = "\x1b[2J\x1b[H\x01\xb0\xdb\xff\x7f Quillpost\r\n" + std::string(2000, '\xdb');

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Script s{data, size};
    const std::uint8_t setup = s.byte();
    LineEngineSetup how;
    how.telnet = (setup & 1) != 0;
    how.charset = (setup & 2) ? Charset::utf8 : Charset::cp437;
    how.telnet_on_iac = (setup & 8) != 0;
    how.ask_charset = (setup & 16) != 0;
    LineEngine e(how);
    Watcher w;
    if (setup & 4)
        e.watch(&w);
    Millis now = 1000;
    std::size_t queued_out = 0;  // bytes the loops queued since the queue was last empty
    std::size_t kept = 0;        // bytes a repaint may send again (the engine keeps at most 256 KiB)
    bool gone = false;
    const auto ended = [](const LineAnswer& a) { return a.end.has_value(); };

    while (!s.done()) {
        const std::uint8_t op = s.byte();
        const std::uint8_t arg = s.byte();
        LineAnswer answer;
        switch (op % 10) {
        case 0: {  // a read: arg bytes of the input, asked for arg or more
            const auto bytes = s.run(arg);
            answer = e.received(bytes, bytes.size() + (op & 0x10 ? 1 : 0), now);
            break;
        }
        case 1:  // a key wait's step, and every key it has
            for (int i = 0; i < 64; ++i) {
                answer = e.key(now);
                if (!answer.key)
                    break;
                if (*answer.key == 0) {  // the scan code comes with it
                    const LineAnswer scan = e.key(now);
                    if (!scan.key)
                        std::abort();
                }
            }
            if (gone && !answer.key && !answer.end)
                std::abort();  // a caller who has gone is never waited for
            break;
        case 2:
            e.output(std::string_view(screen).substr(0, arg * 16u % (screen.size() + 1)));
            queued_out += screen.size();
            kept = std::min<std::size_t>(kept + screen.size(), 256 * 1024);
            break;
        case 3:
            if (op & 0x80) {
                if (!e.start_wait(now))
                    e.control("\x1b[?25l");
            } else {
                e.output_text("line one\nline two", arg & 1);
                queued_out += 40;
                kept += 40;
            }
            break;
        case 4:
            e.wrote(std::min<std::size_t>(arg * 16u, e.pending().size()));
            break;
        case 5:
            if (arg & 1)
                e.drop_pending();
            else if (e.line_full())
                answer = e.send_due(now);
            break;
        case 6:
            now += arg * (op & 0x20 ? 100 : 3);
            break;
        case 7: {  // a discard over the next reads
            const Discard what = arg & 1 ? Discard::all : Discard::typed_during_output;
            if (e.discard_begin(what)) {
                for (int i = 0; i < (arg >> 1) % 4 && !ended(answer); ++i) {
                    const auto bytes = s.run(s.byte());
                    answer = e.received(bytes, 64, now);
                    if (e.drained())
                        break;
                }
            }
            e.discard_end();
            break;
        }
        case 8:
            if (op & 0x40) {
                answer = e.input_ended(arg & 1);
                gone = true;
            } else {
                e.window_changed({arg, static_cast<int>(op)});
            }
            break;
        case 9:
            w.at = now + arg;
            w.verdict = op >> 4;
            w.resize = arg;
            break;
        }
        if (e.pending().empty())
            queued_out = w.said = 0;
        // Negotiation answers are held to 64 KiB, and sizes wait while 64 KiB waits; the rest is
        // what the loops queued and one repaint of it, encoded (three bytes a glyph at most,
        // 0xFF doubled), and what the watcher said.
        if (e.pending().size() > 128 * 1024 + 6 * (queued_out + kept + w.said) + 4096)
            std::abort();
        if (ended(answer))
            break;  // the shell ends the program here
    }
    return 0;
}
