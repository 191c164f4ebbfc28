#pragma once
// The measures of a generated article page.

#include "console/screen_grid.h"

inline constexpr int body_rows = 18;       // rows 5 to 22
inline constexpr int body_width = 76;      // columns 3 to 78; the rules on rows 4 and 23 are as wide
inline constexpr int verbatim_width = 74;  // indented two columns more
inline constexpr int max_title = 56;
inline constexpr int min_fill = 14;       // body lines a page must use
inline constexpr int min_fill_last = 9;   // body lines an article's last page must use
inline constexpr int max_footer = body_width - 2;  // a space either side, inside the rule
