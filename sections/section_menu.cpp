#include "sections/section_menu.h"

#include "console/console.h"
#include "reader/goodbye.h"
#include "reader/help.h"
#include "reader/pager.h"
#include "sections/menu_keys.h"

Key run_section_menu(const PagedSection& section)
{
    show_screen(section.menu);
    for (;;) {
        const Key key = wait_key();
        if (menu_common_key(key))
            continue;
        if (menu_leaves(key))
            return key;
        const int index = menu_letter_index(key);
        if (index >= 0 && index < section.article_count) {
            show_text("\x1b[2J");
            read_article(section.articles[index]);
            show_screen(section.menu);
        }
    }
}
