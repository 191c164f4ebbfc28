#include "reader/entry.h"

#include "console/console.h"
#include "content/issue.h"
#include "content/reader_constants.h"
#include "reader/main_menu.h"
#include "sections/brief_mode.h"

void reader_start(int argc, const char* const* argv, ReadingEvents& reading)
{
    brief_mode = argc > 1 && argv[1] == brief_switch;
    hide_cursor();
    if (!brief_mode) {
        show_screen(catalogue.intro[0]);
        wait_key();
        show_screen(catalogue.intro[1]);
        wait_key();
    }
    flush_keys();
    show_screen(catalogue.page_one);
    run_main_menu(reading);
}
