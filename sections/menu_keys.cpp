#include "sections/menu_keys.h"

#include "console/console.h"
#include "reader/goodbye.h"
#include "reader/help.h"

bool menu_common_key(Key key)
{
    switch (key) {
    case KEY_EXTENDED:
        show_help(HelpKind::reading);
        return true;
    case 'I': case 'i':
        exit_program(EndReason::instant_quit);
    case 'Q': case 'q':
        say_goodbye();
        exit_program();
    default:
        return false;
    }
}
