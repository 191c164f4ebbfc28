#include "door/window_check.h"

bool window_fits(int columns, int rows)
{
    return (columns == 0 && rows == 0) || (columns >= screen_columns && rows >= screen_rows);
}
