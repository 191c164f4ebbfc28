#include "reader/goodbye.h"

#include "console/console.h"
#include "content/issue.h"
#include "reader/entry.h"

void say_goodbye()
{
    if (!brief_mode) {
        show_screen(goodbye_screens[0]);
        get_key();
        show_screen(goodbye_screens[1]);
        get_key();
    }
    show_screen(closing_verse);
    show_screen(closing_reset);
}
