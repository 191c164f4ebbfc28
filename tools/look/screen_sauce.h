#pragma once
// What a SAUCE record says of each stored screen: its human title, who made it,
// its size, and the issue's date; and the screen's bytes as an art viewer reads them.

#include <string>
#include <string_view>
#include <vector>

#include "content/screen_index.h"
#include "tools/look/sauce.h"

// A stored screen as a file: the bytes it is drawn with, and its record's fields.
struct SauceScreen {
    std::string name;   // as --list gives it
    std::string bytes;  // code page 437 and ANSI, line breaks as CR LF
    SauceInfo info;
};

// Every stored screen of the issue, in --list order.
std::vector<SauceScreen> sauce_screens();

// The SAUCE date (CCYYMMDD, the first of the month) of an issue date such as
// "Volume 3, Number 4 · April 1994"; empty when it names no month and year.
std::string sauce_date_of(std::string_view issue_date);

// The credited name in a screen's text: the NAME of "art: NAME", else empty.
std::string sauce_artist(const std::vector<std::string>& rows);
// The author of an article from its first page's byline ("by NAME (HANDLE), ..."),
// the first of several when they do not fit the field; empty without a byline.
std::string sauce_byline_author(const std::vector<std::string>& rows);
// A title in the field's 35 characters: the part before a colon, cut at a word to fit with its suffix.
std::string sauce_title(std::string_view title, std::string_view suffix);
