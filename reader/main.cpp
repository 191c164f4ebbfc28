// quillpost: the reader for one issue of Quillpost Magazine.

#include "console/posix_console.h"
#include "door/command_line.h"
#include "reader/entry.h"

int main(int argc, char** argv)
{
    const bool input_closed = line_open_standard_descriptors();
    command_line_read(argc, argv);  // --help, --version and faults end here
    PosixConsole console{LineSetup{}};  // never destroyed: end_program is the one way out
    console_attach(console);
    if (input_closed)
        exit_program(EndReason::input_end);
    reader_start(argc, argv);
    exit_program();
}
