#include "sections/goodbye.h"

#include "console/console.h"
#include "content/issue.h"
#include "content/reader_constants.h"
#include "sections/brief_mode.h"

void say_goodbye()
{
    if (!brief_mode) {
        show_screen(catalogue.goodbye[0]);
        get_key();
        show_screen(catalogue.goodbye[1]);
        get_key();
    }
    show_screen(catalogue.verse);
    show_screen(attribute_reset);
}
