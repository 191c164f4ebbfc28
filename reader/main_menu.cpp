#include "reader/main_menu.h"

#include "console/console.h"
#include "content/catalogue.h"
#include "content/issue.h"
#include "content/reader_constants.h"
#include "content/reading_events.h"
#include "sections/ad_section.h"
#include "sections/menu_keys.h"
#include "sections/pager.h"
#include "sections/section_menu.h"

namespace {

// Page one's F1 shows the welcome; its Q writes page one's own reset after the closing sequence.
constexpr MenuKeys page_one_keys{HelpKind::welcome, attribute_reset};

// Opens a section; returns false when the key names none.
bool open_section(Key key, ReadingEvents& reading)
{
    const CatalogueEntry* entry = catalogue_find(static_cast<char>(key));
    if (!entry)
        return false;
    reading.section(*entry);
    if (const auto* paged = std::get_if<const PagedSection*>(&entry->section))
        run_section_menu(**paged, reading);
    else if (const auto* direct = std::get_if<const DirectArticle*>(&entry->section))
        read_article((*direct)->article, reading);
    else
        run_ad_section(*std::get<const AdSection*>(entry->section), reading);
    return true;
}

}  // namespace

void run_main_menu(ReadingEvents& reading)
{
    for (;;) {
        const Key key = wait_key();
        if (menu_common_key(key, page_one_keys, reading))
            continue;
        if (open_section(key, reading))
            show_screen(catalogue.page_one);
    }
}
