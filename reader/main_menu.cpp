#include "reader/main_menu.h"

#include "console/console.h"
#include "content/catalogue.h"
#include "content/issue.h"
#include "content/reader_constants.h"
#include "reader/goodbye.h"
#include "reader/help.h"
#include "reader/pager.h"
#include "sections/ad_section.h"
#include "sections/section_menu.h"

namespace {

// Upper case for ASCII letters only; other bytes stay as they are.
Key upper(Key k)
{
    return (k >= 'a' && k <= 'z') ? static_cast<Key>(k - 'a' + 'A') : k;
}

// Opens a section; returns false when the key names none.
bool open_section(Key key)
{
    const CatalogueEntry* entry = catalogue_find(static_cast<char>(key));
    if (!entry)
        return false;
    if (const auto* paged = std::get_if<const PagedSection*>(&entry->section))
        run_section_menu(**paged);
    else if (const auto* direct = std::get_if<const DirectArticle*>(&entry->section))
        read_article((*direct)->article);
    else
        run_ad_section(*std::get<const AdSection*>(entry->section));
    return true;
}

// Q: the closing sequence, then page one's own reset.
[[noreturn]] void quit_with_goodbye()
{
    say_goodbye();
    show_screen(attribute_reset);
    exit_program();
}

}  // namespace

void run_main_menu()
{
    for (;;) {
        const Key key = upper(wait_key());
        if (key == KEY_EXTENDED) {
            show_help(HelpKind::welcome);
        } else if (key == 'I') {
            exit_program(EndReason::instant_quit);
        } else if (key == 'Q') {
            quit_with_goodbye();
        } else if (open_section(key)) {
            show_screen(catalogue.page_one);
        }
    }
}
