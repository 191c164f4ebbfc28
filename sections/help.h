#pragma once
// The F1 help box, drawn on the local display over whatever it shows; nothing where there is none.

#include "content/issue.h"
#include "content/reading_events.h"

// Called just after a menu read the 0 of an extended key.
void show_help(HelpKind kind, ReadingEvents& reading);
