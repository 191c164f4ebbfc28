#include "door/window_check.h"

bool window_fits(int columns, int rows)
{
    return (columns == 0 && rows == 0) || (columns >= 80 && rows >= 25);
}

std::string window_notice(int columns, int rows)
{
    return "\x1b[0m\x1b[2J\x1b[H"
           "Quillpost is laid out for a window of\n"
           "80 x 25; this one is " + std::to_string(columns) + " x " + std::to_string(rows) + ".\n"
           "\n"
           "Make it larger and the magazine\n"
           "starts by itself, or press\n"
           "  C  to read anyway\n"
           "  Q  to leave\n";
}
