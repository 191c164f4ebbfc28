// quillpost: the reader for one issue of Quillpost Magazine.

#include "console/posix_console.h"
#include "reader/entry.h"

int main(int argc, char** argv)
{
    const bool input_closed = line_open_standard_descriptors();
    PosixConsole console{LineSetup{}};  // never destroyed: end_program is the one way out
    console_attach(console);
    if (input_closed)
        exit_program(EndReason::input_end);
    reader_start(argc, argv);
    exit_program();
}
