#include "console/console.h"

#include <cstdlib>
#include <string>

#include "console/output_encoder.h"

namespace {
ConsoleDevice* attached = nullptr;
}

void console_attach(ConsoleDevice& device)
{
    attached = &device;
}

ConsoleDevice& console()
{
    return *attached;
}

void ConsoleDevice::output_text(std::string_view text, bool line_break)
{
    std::string out;
    if (line_break)
        output_screen(text, out);
    else
        output_crlf(text, out);
    output(out);
}

void show_text(std::string_view text)
{
    console().output_text(text, false);
}

void show_screen(std::string_view text)
{
    console().output_text(text, true);
}

void show_screen(const Screen& screen)
{
    show_screen(screen.view());
}

void flush_keys()
{
    console().discard_keys();
}

void hide_cursor()
{
    console().hide_cursor();
}

Key wait_key()
{
    console().discard_typed_ahead();
    return console().next_key();
}

Key get_key()
{
    return console().next_key();
}

void exit_program(EndReason why)
{
    console().end_program(why);
    std::abort();  // a device's end_program never returns
}

void set_text_colours(int foreground, int background)
{
    console().local().set_text_colours(foreground, background);
}

void set_text_window(int left, int top, int right, int bottom)
{
    console().local().set_text_window(Rect{left, top, right, bottom});
}

void write_string(std::string_view text)
{
    console().local().write_string(text);
}

void save_rect(const Rect& r, std::span<unsigned char> buffer)
{
    console().local().save_rect(r, buffer);
}

void restore_rect(const Rect& r, std::span<const unsigned char> buffer)
{
    console().local().restore_rect(r, buffer);
}
