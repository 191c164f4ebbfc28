#include "reader/help.h"

#include <array>

#include "console/console.h"
#include "reader/entry.h"

namespace {

constexpr Rect help_area{17, 4, 65, 18};
constexpr Rect help_window{17, 4, 65, 19};  // one row more, so the wrap after the last character does not scroll
constexpr int help_foreground = 0;  // black
constexpr int help_background = 3;  // cyan

}  // namespace

void show_help(HelpKind kind)
{
    const Key scan = get_key();
    if (brief_mode || static_cast<std::uint8_t>(scan) != SCAN_F1)
        return;
    set_text_colours(help_foreground, help_background);
    // The save buffer lives on the stack: obtaining it cannot fail.
    std::array<unsigned char, ScreenGrid::save_size(help_area)> saved{};
    save_rect(help_area, saved);
    set_text_window(help_window.left, help_window.top, help_window.right, help_window.bottom);
    write_string({kind == HelpKind::welcome ? welcome_help_text : reading_help_text, help_text_size});
    get_key();
    restore_rect(help_area, saved);
    set_text_window(whole_screen.left, whole_screen.top, whole_screen.right, whole_screen.bottom);
}
