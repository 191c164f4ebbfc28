#include "content/catalogue.h"

const CatalogueEntry* catalogue_find(char key)
{
    if (key >= 'a' && key <= 'z')
        key = static_cast<char>(key - 'a' + 'A');
    for (const CatalogueEntry& entry : catalogue.sections)
        if (entry.key == key)
            return &entry;
    return nullptr;
}
