#pragma once
// Page one: the ten sections by letter, F1 help, Q and I.

[[noreturn]] void run_main_menu();

// Leaves through the closing sequence (Q).
[[noreturn]] void quit_with_goodbye_from_page_one();
