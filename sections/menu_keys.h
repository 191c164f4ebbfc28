#pragma once
// The keys every menu shares (F1, Q, I), and the loop of the section menus (ESC, R, letters).

#include <functional>
#include <string_view>

#include "console/console.h"
#include "content/issue.h"
#include "content/reading_events.h"

// What the shared keys do at one menu: the help text F1 shows, and what Q writes
// after the closing sequence before the reader ends.
struct MenuKeys {
    HelpKind help;
    std::string_view after_goodbye;
};

// Handles F1 (help), Q (goodbye, exit) and I (exit), either case; true when the key was one of them.
bool menu_common_key(Key key, const MenuKeys& keys, ReadingEvents& reading);

// Shows a section menu and runs it until ESC, R or r leaves it. open gets a letter's
// index (0 for A or a) and returns true when it showed something, so the menu is
// redrawn; every other key is ignored without output.
void menu_run(const Screen& menu, ReadingEvents& reading, const std::function<bool(int letter)>& open);
