#pragma once
// The ten sections of the issue as page one offers them.

#include <array>
#include <variant>

#include "content/issue.h"

using SectionRef = std::variant<const PagedSection*, const DirectArticle*, const AdSection*>;

struct CatalogueEntry {
    char key;           // upper case; the lower case opens it too
    const char* label;  // as page one writes it
    SectionRef section;
};

// In page-one order: left column then right column, row by row.
extern const std::array<CatalogueEntry, 10> catalogue;

// The section under a key, upper or lower case, or nullptr.
const CatalogueEntry* catalogue_find(char key);
