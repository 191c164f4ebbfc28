#pragma once
// Page one: the ten sections by letter, F1 help, Q and I.

[[noreturn]] void run_main_menu();
