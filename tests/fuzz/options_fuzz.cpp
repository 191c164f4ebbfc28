// Fuzz target: any command line (arguments cut at NUL bytes) and any duration
// parse without a fault, and every value taken is in range.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "door/duration.h"
#include "door/options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    if (const auto s = duration_parse(text)) {
        if (*s < 0 || *s > duration_max_seconds)
            std::abort();
        if (duration_words(*s).empty())
            std::abort();
    }

    std::vector<std::string> args{"quillpost"};
    std::size_t from = 0;
    for (std::size_t at; (at = text.find('\0', from)) != std::string::npos; from = at + 1)
        args.push_back(text.substr(from, at - from));
    args.push_back(text.substr(from));
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);

    const OptionsParse r = options_parse(static_cast<int>(args.size()), argv.data());
    if (!r.error.empty()) {
        if (r.error.find('\n') != std::string::npos && text.find('\n') == std::string::npos)
            std::abort();
        return 0;
    }
    const DoorOptions& o = r.options;
    for (const auto& d : {o.time_limit_s, o.idle_s})
        if (d && (*d < 0 || *d > duration_max_seconds))
            std::abort();
    if (o.socket_fd && *o.socket_fd < 0)
        std::abort();
    return 0;
}
