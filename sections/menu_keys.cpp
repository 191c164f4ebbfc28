#include "sections/menu_keys.h"

#include "sections/goodbye.h"
#include "sections/help.h"

namespace {

constexpr MenuKeys section_menu_keys{HelpKind::reading, {}};

bool menu_leaves(Key key)
{
    return key == KEY_ESC || key == 'R' || key == 'r';
}

// 0 for A or a, 1 for B or b, ...; -1 for anything that is no letter.
int menu_letter_index(Key key)
{
    if (key >= 'A' && key <= 'Z')
        return key - 'A';
    if (key >= 'a' && key <= 'z')
        return key - 'a';
    return -1;
}

}  // namespace

bool menu_common_key(Key key, const MenuKeys& keys, ReadingEvents& reading)
{
    switch (key) {
    case KEY_EXTENDED:
        show_help(keys.help, reading);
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

void menu_run(const Screen& menu, ReadingEvents& reading, const std::function<bool(int letter)>& open)
{
    show_screen(menu);
    for (;;) {
        const Key key = wait_key();
        if (menu_common_key(key, section_menu_keys, reading))
            continue;
        if (menu_leaves(key))
            return;
        const int letter = menu_letter_index(key);
        if (letter >= 0 && open(letter))
            show_screen(menu);
    }
}
