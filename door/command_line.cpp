#include "door/command_line.h"

#include <cstdlib>
#include <unistd.h>

#include "console/fd_write.h"
#include "door/usage.h"

void command_line_fault(const std::string& line)
{
    fd_write_all(STDERR_FILENO, line + "\n");
    std::exit(2);
}

DoorOptions command_line_read(int argc, const char* const* argv)
{
    OptionsParse r = options_parse(argc, argv);
    if (!r.error.empty())
        command_line_fault(r.error);
    if (r.options.help || r.options.version) {
        fd_write_all(STDOUT_FILENO, r.options.help ? usage_text() : version_text());
        std::exit(0);
    }
    return r.options;
}
