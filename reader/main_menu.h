#pragma once
// Page one: the sections by key, F1 help, Q and I.

[[noreturn]] void run_main_menu();
