// quillpost in a web page: the reader compiled to WebAssembly, its line the page's terminal.

#include "console/web_console.h"
#include "content/reading_events.h"
#include "reader/entry.h"

int main(int argc, char** argv)
{
    // The page's terminal is also the local display: web/wasm/local_display.js sends descriptor 3 there.
    WebConsole console{3};
    console_attach(console);
    UnheardReading reading;  // no reading log in a reader's own browser
    reader_start(argc, argv, reading);
}
