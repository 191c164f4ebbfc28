#include "sections/section_menu.h"

#include "console/console.h"
#include "content/reader_constants.h"
#include "sections/pager.h"
#include "sections/menu_keys.h"

void run_section_menu(const PagedSection& section, ReadingEvents& reading)
{
    menu_run(section.menu, reading, [&](int index) {
        if (index >= section.article_count)
            return false;
        show_text(clear_screen);
        read_article(section.articles[index], reading);
        return true;
    });
}
