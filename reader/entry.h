#pragma once
// The start of the reader: the brief switch, the intro screens, page one.

#include "content/reading_events.h"

// Reads the argument, shows the intro unless brief, then runs page one for good.
[[noreturn]] void reader_start(int argc, const char* const* argv, ReadingEvents& reading);
