#include "door/command_line.h"

#include <cstdlib>
#include <unistd.h>

#include "console/fd_write.h"
#include "door/usage.h"

DoorOptions command_line_read(int argc, const char* const* argv)
{
    OptionsParse r = options_parse(argc, argv);
    if (!r.error.empty()) {
        fd_write_all(STDERR_FILENO, r.error + "\n");
        std::exit(2);
    }
    if (r.options.help || r.options.version) {
        fd_write_all(STDOUT_FILENO, r.options.help ? usage_text() : version_text());
        std::exit(0);
    }
    return r.options;
}
