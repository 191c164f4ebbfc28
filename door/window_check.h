#pragma once
// The window a caller reads in: 80 x 25, or asked to grow, or told so.

#include "content/reader_constants.h"  // the resize request and the notice

// Whether a window shows 80 x 25 whole; an unknown size (0 x 0) counts as fitting.
bool window_fits(int columns, int rows);
