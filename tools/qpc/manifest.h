#pragma once
// Reads content/issue.txt: the texts every article page carries and the sections page one offers.

#include <string>
#include <vector>

#include "tools/qpc/fault.h"

// What every generated article page shows besides its own text (code page 437).
struct PageFrame {
    std::string masthead;          // row 1, at the left, before the section's name
    std::string date;              // row 1, at the right
    std::string footer_continues;  // row 23 of a page the article goes on after
    std::string footer_ends;       // row 23 of an article's last page
};

enum class SectionKind { paged, direct, ads };

struct SectionLine {
    char key = 0;        // upper case
    SectionKind kind = SectionKind::paged;
    std::string folder;  // a folder beside the manifest
    std::string label;   // as page one writes it (code page 437)
    int line = 0;        // where the manifest names it
};

struct Manifest {
    std::string path;  // the manifest file
    std::string root;  // the folder that holds it and the content folders
    PageFrame frame;
    std::vector<SectionLine> sections;  // in page-one order
};

// The folders every issue has besides its sections.
inline constexpr const char* front_folder = "front";
inline constexpr const char* closing_folder = "closing";
inline constexpr const char* manifest_name = "issue.txt";

// Reads and checks a manifest, and that the folders beside it are exactly the named ones.
Manifest manifest_read(const std::string& path, Faults& faults);
