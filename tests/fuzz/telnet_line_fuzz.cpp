// Fuzz target: any bytes from the peer, cut into reads anywhere, never fault the
// telnet layer, never yield more keys than bytes, and never grow its memory.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/telnet_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TelnetLine t;
    std::string keys, wire;
    t.start(wire);
    std::size_t fed = 0;
    // The first byte of each read is its length (0: the rest at once); a read may
    // be repeated to make a long subnegotiation or flood out of a short input.
    std::size_t i = 0;
    while (i < size) {
        const std::size_t cut = data[i++];
        const std::size_t n = cut == 0 ? size - i : std::min(cut & 0x7F, size - i);
        const int repeats = cut & 0x80 ? 64 : 1;
        for (int r = 0; r < repeats; ++r) {
            t.receive({data + i, n}, keys, wire);
            fed += n;
        }
        i += n;
        if (keys.size() > fed)
            std::abort();
        const WindowSize w = t.window();
        if (w.columns < 0 || w.columns > 0xFFFF || w.rows < 0 || w.rows > 0xFFFF)
            std::abort();
        t.take_resize();
        t.take_interrupt();
        // Answers are a few bytes per command at most.
        if (wire.size() > 64 + 3 * fed)
            std::abort();
        keys.clear();
        wire.clear();
    }
    // What goes out: every 0xFF doubled, nothing else changed.
    std::string out;
    t.send({reinterpret_cast<const char*>(data), size}, out);
    std::size_t j = 0;
    for (std::size_t k = 0; k < size; ++k) {
        if (j >= out.size() || out[j] != static_cast<char>(data[k]))
            std::abort();
        j += data[k] == 0xFF ? 2 : 1;
    }
    if (j != out.size())
        std::abort();
    return 0;
}
