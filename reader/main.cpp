// quillpost: the reader for one issue of Quillpost Magazine.

#include "console/posix_console.h"
#include "door/command_line.h"
#include "reader/entry.h"

int main(int argc, char** argv)
{
    command_line_read(argc, argv);  // --help, --version and faults end here
    static PosixConsole console;
    console_attach(console);
    reader_start(argc, argv);
}
