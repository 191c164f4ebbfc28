// Fuzz target: the content checks take any source bytes without a fault.

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/qpc/screen_check.h"
#include "tools/qpc/source_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    Faults faults;
    const SourceText src = source_decode("fuzz.ans", input, SourceKind::art, faults);
    screen_check(src.bytes, ScreenRole::full_screen, "fuzz.ans", [&](std::size_t at) { return src.line_of(at); },
                 faults);
    return 0;
}
