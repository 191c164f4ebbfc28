#include "reader/entry.h"

#include <cstring>

#include "console/console.h"
#include "content/issue.h"
#include "reader/main_menu.h"

bool brief_mode = false;

void reader_start(int argc, const char* const* argv)
{
    brief_mode = argc > 1 && std::strcmp(argv[1], brief_switch) == 0;
    if (!brief_mode) {
        show_screen(intro_screens[0]);
        wait_key();
        show_screen(intro_screens[1]);
        wait_key();
    }
    flush_keys();
    show_screen(main_menu_screen);
    run_main_menu();
}
