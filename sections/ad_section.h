#pragma once
// The advertisement section: one full screen per key, held until a key.

#include "content/issue.h"
#include "content/reading_events.h"

// Runs the section's menu until ESC, R or r leaves it.
void run_ad_section(const AdSection& section, ReadingEvents& reading);
