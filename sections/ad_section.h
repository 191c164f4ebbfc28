#pragma once
// The advertisement section: one full screen per key, held until a key.

#include "console/key_decoder.h"
#include "content/issue.h"

// Returns the key that left the section (ESC, R or r).
Key run_ad_section(const AdSection& section);
