#include "sections/help.h"

#include <array>

#include "console/console.h"
#include "content/reader_constants.h"
#include "content/reading_events.h"
#include "sections/brief_mode.h"

namespace {

constexpr Rect help_area{help_left, help_top, help_left + help_columns - 1, help_top + help_rows - 1};
// One row more, so the wrap after the last character does not scroll.
constexpr Rect help_window{help_area.left, help_area.top, help_area.right, help_area.bottom + 1};

}  // namespace

void show_help(HelpKind kind, ReadingEvents& reading)
{
    const Key scan = get_key();
    // Without a local display nobody would see the box: F1 takes no key then, as in brief mode.
    if (brief_mode || static_cast<std::uint8_t>(scan) != SCAN_F1 || !console().local().present())
        return;
    reading.help();
    set_text_colours(help_foreground, help_background);
    // The save buffer lives on the stack: obtaining it cannot fail.
    std::array<unsigned char, ScreenGrid::save_size(help_area)> saved{};
    save_rect(help_area, saved);
    set_text_window(help_window.left, help_window.top, help_window.right, help_window.bottom);
    write_string(kind == HelpKind::welcome ? catalogue.welcome_help : catalogue.reading_help);
    get_key();
    restore_rect(help_area, saved);
    set_text_window(whole_screen.left, whole_screen.top, whole_screen.right, whole_screen.bottom);
}
