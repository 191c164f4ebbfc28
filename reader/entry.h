#pragma once
// The start of the reader: the "/0" switch, the intro screens, page one.

// True when the first argument is exactly "/0": no intro, goodbye art or help box.
extern bool brief_mode;

// Reads the argument, shows the intro unless brief, then runs page one for good.
[[noreturn]] void reader_start(int argc, const char* const* argv);
