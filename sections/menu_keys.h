#pragma once
// The keys that every section menu shares: F1, ESC, R, Q and I.

#include "console/key_decoder.h"

// Handles F1 (help), Q (goodbye, exit) and I (exit); true when the key was one of them.
bool menu_common_key(Key key);

// ESC, R and r go back to page one.
inline bool menu_leaves(Key key)
{
    return key == KEY_ESC || key == 'R' || key == 'r';
}

// 0 for A or a, 1 for B or b, ...; -1 for anything that is no letter.
inline int menu_letter_index(Key key)
{
    if (key >= 'A' && key <= 'Z')
        return key - 'A';
    if (key >= 'a' && key <= 'z')
        return key - 'a';
    return -1;
}
