#include "tools/look/screen_png.h"

#include <sys/mman.h>

#include <ansilove.h>

#include "console/output_encoder.h"

ScreenPicture screen_png_render(std::string_view screen)
{
    std::string bytes;
    output_screen(screen, bytes);
    // A blank in the last cell makes the picture the full 25 rows even when the bottom rows are empty.
    bytes += "\x1b[0m\x1b[25;80H ";

    ansilove_ctx ctx;
    ansilove_options options;
    ansilove_init(&ctx, &options);
    ctx.buffer = reinterpret_cast<std::uint8_t*>(bytes.data());
    ctx.length = bytes.size();
    options.font = ANSILOVE_FONT_CP437;
    options.bits = 9;
    options.columns = 80;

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
