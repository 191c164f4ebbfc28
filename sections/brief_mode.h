#pragma once
// The one switch of the whole run, set once at the start.

// True when the first argument is exactly the brief switch: no intro, goodbye art or help box.
inline bool brief_mode = false;
