#pragma once
// Page one: the sections by key, F1 help, Q and I.

#include "content/reading_events.h"

[[noreturn]] void run_main_menu(ReadingEvents& reading);
