#pragma once
// Pictures of screens: one stored screen rendered to a PNG by libansilove.

#include <string>
#include <string_view>

struct ScreenPicture {
    std::string png;    // the PNG file's bytes, empty on failure
    std::string error;  // the library's reason when it failed
};

// Renders a screen's bytes as sent (line breaks CR LF), columns x rows cells in the
// 9-dot VGA font: 720 x 400 for a whole screen.
ScreenPicture screen_png_render(std::string_view sent, int columns, int rows);
