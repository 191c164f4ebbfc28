#pragma once
// The closing sequence: goodbye art, the closing verse, an attribute reset.

// Writes the closing screens and returns; the caller exits.
void say_goodbye();
