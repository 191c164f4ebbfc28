#pragma once
// The keys every menu shares (F1, Q, I), and the loop of the section menus (ESC, R, letters).

#include <string_view>

#include "console/console.h"
#include "content/issue.h"

// What the shared keys do at one menu: the help text F1 shows, and what Q writes
// after the closing sequence before the reader ends.
struct MenuKeys {
    HelpKind help;
    std::string_view after_goodbye;
};

inline constexpr MenuKeys section_menu_keys{HelpKind::reading, {}};

// Handles F1 (help), Q (goodbye, exit) and I (exit), either case; true when the key was one of them.
bool menu_common_key(Key key, const MenuKeys& keys);

// ESC, R and r go back to page one.
inline bool menu_leaves(Key key)
{
    return key == KEY_ESC || key == 'R' || key == 'r';
}

// 0 for A or a, 1 for B or b, ...; -1 for anything that is no letter.
inline int menu_letter_index(Key key)
{
    if (key >= 'A' && key <= 'Z')
        return key - 'A';
    if (key >= 'a' && key <= 'z')
        return key - 'a';
    return -1;
}

// Shows a section menu and runs it until a key leaves it, which it returns. open gets
// a letter's index and returns true when it showed something, so the menu is redrawn;
// every other key is ignored without output.
template <class Open>
Key menu_run(const Screen& menu, Open&& open)
{
    show_screen(menu);
    for (;;) {
        const Key key = wait_key();
        if (menu_common_key(key, section_menu_keys))
            continue;
        if (menu_leaves(key))
            return key;
        const int letter = menu_letter_index(key);
        if (letter >= 0 && open(letter))
            show_screen(menu);
    }
}
