#pragma once
// The menu loop of a paged section: its letters open its articles.

#include "content/issue.h"
#include "content/reading_events.h"

// Runs the section's menu until ESC, R or r leaves it.
void run_section_menu(const PagedSection& section, ReadingEvents& reading);
