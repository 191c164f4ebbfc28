#include "sections/menu_keys.h"

#include "sections/goodbye.h"
#include "sections/help.h"

bool menu_common_key(Key key, const MenuKeys& keys)
{
    switch (key) {
    case KEY_EXTENDED:
        show_help(keys.help);
        return true;
    case 'I': case 'i':
        exit_program(EndReason::instant_quit);
    case 'Q': case 'q':
        say_goodbye();
        if (!keys.after_goodbye.empty())
            show_screen(keys.after_goodbye);
        exit_program();
    default:
        return false;
    }
}
