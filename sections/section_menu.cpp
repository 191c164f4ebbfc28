#include "sections/section_menu.h"

#include "console/console.h"
#include "content/reader_constants.h"
#include "sections/pager.h"
#include "sections/menu_keys.h"

void run_section_menu(const PagedSection& section)
{
    menu_run(section.menu, [&](int index) {
        if (index >= section.article_count)
            return false;
        show_text(clear_screen);
        read_article(section.articles[index]);
        return true;
    });
}
