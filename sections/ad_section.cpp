#include "sections/ad_section.h"

#include "console/console.h"
#include "sections/menu_keys.h"

void run_ad_section(const AdSection& section, ReadingEvents& reading)
{
    menu_run(section.menu, reading, [&](int letter) {
        const auto at = ad_keys.find(static_cast<char>('A' + letter));
        if (at == std::string_view::npos || static_cast<int>(at) >= section.ad_count)
            return false;
        show_screen(section.ads[at]);
        reading.ad(ad_keys[at]);
        get_key();  // dismisses the advertisement; not a command
        return true;
    });
}
