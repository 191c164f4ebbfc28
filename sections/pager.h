#pragma once
// The pager every article is read through.

#include "content/issue.h"
#include "content/reading_events.h"

// Shows an article from its first page until the reader leaves it (ESC, or D on the last page).
void read_article(const Article& article, ReadingEvents& reading);
