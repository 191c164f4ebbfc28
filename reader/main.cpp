// quillpost: the reader for one issue of Quillpost Magazine.

#include "console/posix_console.h"
#include "reader/entry.h"

int main(int argc, char** argv)
{
    static PosixConsole console;
    console_attach(console);
    reader_start(argc, argv);
}
