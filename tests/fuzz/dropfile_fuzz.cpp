// Fuzz target: any file text parses as either kind without a fault, and what it
// yields is in range: a fault names a line of the file, a good file a sane time.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "door/dropfile.h"
#include "door/duration.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const std::string_view name : {"DOOR32.SYS", "door.sys", "node1.drop"}) {
        const DropfileKind kind = dropfile_kind(name, text);
        const DropfileParse r = dropfile_parse(kind, text);
        if (r.fault) {
            if (r.fault->line < 0 || r.fault->line > 53 || r.fault->fault.empty())
                std::abort();
            for (const char c : r.fault->fault)
                if (static_cast<unsigned char>(c) < 0x20)
                    std::abort();  // a fault is one line on standard error, whatever the file holds
            continue;
        }
        const Dropfile& f = r.file;
        if (f.time_left_s < 0 || f.time_left_s > duration_max_seconds)
            std::abort();
        if (f.comm == CommType::telnet && f.handle < 0)
            std::abort();
        if (f.node && *f.node < 0)
            std::abort();
        if (f.caller.size() > size)
            std::abort();
    }
    return 0;
}
