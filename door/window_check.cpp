#include "door/window_check.h"

bool window_fits(int columns, int rows)
{
    return (columns == 0 && rows == 0) || (columns >= 80 && rows >= 25);
}

std::string window_notice(int columns, int rows)
{
    return "\x1b[0m\x1b[2J\x1b[H"
           "Quillpost is laid out for a window of\r\n"
           "80 x 25; this one is " + std::to_string(columns) + " x " + std::to_string(rows) + ".\r\n"
           "\r\n"
           "Make it larger and the magazine\r\n"
           "starts by itself, or press\r\n"
           "  C  to read anyway\r\n"
           "  Q  to leave\r\n";
}
