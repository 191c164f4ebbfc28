// Fuzz target: any bytes at any times decode without a fault, and a scan code never stands alone.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "console/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    KeyDecoder d;
    Millis t = 0;
    for (std::size_t i = 0; i < size; ++i) {
        // Bytes below 0x08 in odd places stand for time passing, so waits are fuzzed too.
        if (i % 2 == 1 && data[i] < 0x08) {
            t += data[i] * 40;
            d.tick(t);
        } else if (data[i] == 0xFE) {
            d.discard();
        } else {
            d.push(data[i], t);
        }
        while (auto k = d.pop())
            if (*k == 0 && !d.pop())
                std::abort();  // a 0 always comes with its scan code
    }
    return 0;
}
