#include "tools/look/screen_png.h"

#include <sys/mman.h>

#include <ansilove.h>

#include "console/screen_grid.h"


ScreenPicture screen_png_render(std::string_view sent, int columns, int rows)
{
    std::string bytes(sent);
    // A whole screen gets a blank in its last cell, so that the picture is all 25 rows even
    // when the bottom ones are empty; a smaller text (the help box) fills every cell itself.
    if (columns == screen_columns && rows == screen_rows)
        bytes += "\x1b[0m\x1b[25;80H ";

    ansilove_ctx ctx;
    ansilove_options options;
    ansilove_init(&ctx, &options);
    ctx.buffer = reinterpret_cast<std::uint8_t*>(bytes.data());
    ctx.length = bytes.size();
    options.font = ANSILOVE_FONT_CP437;
    options.bits = 9;
    options.columns = static_cast<std::int16_t>(columns);

    ScreenPicture out;
    if (ansilove_ansi(&ctx, &options) == 0 && ctx.png.buffer != nullptr && ctx.png.length > 0)
        out.png.assign(reinterpret_cast<const char*>(ctx.png.buffer), static_cast<std::size_t>(ctx.png.length));
    else if (const char* why = ansilove_error(&ctx))
        out.error = why;
    else
        out.error = "the library made no picture";
    // The buffer is ours, not a mapping of the library's: keep ansilove_clean from unmapping it.
    ctx.buffer = static_cast<std::uint8_t*>(MAP_FAILED);
    ctx.maplen = 0;
    ansilove_clean(&ctx);
    return out;
}
