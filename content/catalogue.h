#pragma once
// Finding a section of the catalogue by its key.

#include "content/issue.h"

// The section under a key, upper or lower case, or nullptr.
const CatalogueEntry* catalogue_find(char key);
