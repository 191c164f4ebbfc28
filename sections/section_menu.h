#pragma once
// The menu loop of a paged section: its letters open its articles.

#include "console/key_decoder.h"
#include "content/issue.h"

// Returns the key that left the section (ESC, R or r).
Key run_section_menu(const PagedSection& section);
