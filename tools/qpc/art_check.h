#pragma once
// Checks a screen as it is drawn: line drawing that joins, one colour to a word, faint letters, the artist's credit.

#include <string>
#include <string_view>
#include <vector>

#include "console/screen_grid.h"
#include "tools/qpc/fault.h"
#include "tools/qpc/screen_check.h"

// A fault at one cell of a drawn screen.
struct CellFault {
    int column = 0, row = 0;
    std::string message;
};

// A cell fault as it is reported: "row R column C: message".
std::string cell_fault_text(const CellFault& f);

// Where the line drawing fails to join: an arm meeting a line that does not answer it, a corner or tee
// with an arm into nothing, a divider from a tee that stops one cell short of the line it leads to.
std::vector<CellFault> art_join_faults(const ScreenGrid& g);

// Where a word changes colour between two of its letters. With drop_capitals, a word's first
// letter may stand in a colour of its own (page one's labels).
std::vector<CellFault> art_word_colour_faults(const ScreenGrid& g, bool drop_capitals);

// Words in a colour that vanishes on black: black, dark blue, dark red or dark grey on black.
std::vector<CellFault> art_faint_word_faults(const ScreenGrid& g);

// Whether some row names the artist as "art: handle".
bool art_credited(const ScreenGrid& g);

// What a screen is, for the rules that differ.
enum class ArtKind {
    generated_page,  // an article page laid out from prose: no credit
    art,             // a drawn screen: menus, ads, intros, goodbyes, an article's art page
    page_one,        // drawn, and its labels wear drop capitals
};

// Draws a stored screen and appends a fault, with its source line, for each rule above it breaks.
void art_check(std::string_view bytes, ArtKind kind, const std::string& file, const LineOf& line_of, Faults& faults);

// A fault for each title that the menu does not show, on one row, after its key letter in a bright colour.
void art_check_menu_titles(std::string_view menu, const std::vector<std::string>& titles, const std::string& file,
                           const LineOf& line_of, Faults& faults);
