#pragma once
// Pictures of screens: one stored screen rendered to a PNG by libansilove.

#include <string>
#include <string_view>

struct ScreenPicture {
    std::string png;    // the PNG file's bytes, empty on failure
    std::string error;  // the library's reason when it failed
};

// Renders a screen's bytes as the reader sends them, 80 x 25 cells in the 9-dot VGA font (720 x 400).
ScreenPicture screen_png_render(std::string_view screen);
