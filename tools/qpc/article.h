#pragma once
// Lays an article's prose source onto its section's page style.

#include <string>
#include <vector>

#include "tools/qpc/fault.h"
#include "tools/qpc/manifest.h"
#include "tools/qpc/page_layout.h"

// A section's page style: its name and the attribute codes of each part of a page.
struct PageStyle {
    std::string section;
    std::string bar = "1;37;44";
    std::string title = "1;33";
    std::string rule = "34";
    std::string text = "37";
    std::string heading = "1;36";
    std::string code = "1;32";
    std::string bullet = "1;31";
};

// Reads a style.txt; the section's name is `section` unless the style gives its own.
PageStyle style_read(const std::string& path, const std::string& section, Faults& faults);
// A fault when the masthead, the section's name and the date do not fit on row 1.
void style_check_bar(const PageStyle& style, const PageFrame& frame, const std::string& path, Faults& faults);

struct ArticlePage {
    std::string bytes;       // the stored screen, code page 437
    std::string file;        // where it came from: the article source or an art page
    std::vector<std::size_t> line_start;  // art pages: offset of each source line
    int first_line = 1;                   // generated pages: the line where the page begins

    int line_of(std::size_t offset) const;
};

struct ArticleSource {
    std::string title;
    std::vector<ArticlePage> pages;
};


// Reads "a.txt" and any "a.N.ans" art pages beside it.
ArticleSource article_read(const std::string& path, const PageStyle& style, const PageFrame& frame, Faults& faults);
