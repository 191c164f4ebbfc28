// quillpost: the reader for one issue of Quillpost Magazine.

#include "console/posix_console.h"
#include "door/door_visit.h"
#include "door/reading_events.h"
#include "reader/entry.h"

int main(int argc, char** argv)
{
    const bool input_closed = line_open_standard_descriptors();
    DoorVisit visit(argc, argv);        // --help, --version and start-up faults end here
    PosixConsole console{visit.line()};  // never destroyed: the program ends in the console or a signal handler
    console_attach(console);
    if (input_closed && visit.line().in_fd == 0)
        exit_program(EndReason::input_end);
    visit.begin(console);
    LoggedReading reading(visit.log());
    reader_start(argc, argv, reading);
}
