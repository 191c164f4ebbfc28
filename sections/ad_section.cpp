#include "sections/ad_section.h"

#include "console/console.h"
#include "sections/menu_keys.h"

Key run_ad_section(const AdSection& section)
{
    show_screen(section.menu);
    for (;;) {
        const Key key = wait_key();
        if (menu_common_key(key))
            continue;
        if (menu_leaves(key))
            return key;
        const int letter = menu_letter_index(key);
        if (letter < 0)
            continue;
        const auto at = ad_keys.find(static_cast<char>('A' + letter));
        if (at == std::string_view::npos || static_cast<int>(at) >= section.ad_count)
            continue;
        show_screen(section.ads[at]);
        get_key();  // dismisses the advertisement; not a command
        show_screen(section.menu);
    }
}
