#include "content/catalogue.h"

const std::array<CatalogueEntry, 10> catalogue = {{
    {'E', "Editors' Corner", &editors_section},
    {'N', "Kioskring News", &news_article},
    {'V', "Views and News", &views_section},
    {'A', "Announcements", &announcements_article},
    {'F', "Fillers", &fillers_section},
    {'R', "Recipes For DOS", &recipes_section},
    {'H', "Humor and Fun", &humor_section},
    {'S', "Shareware Reviews", &shareware_section},
    {'B', "BBS Kioskring Ads", &ads_section},
    {'W', "Weekly Guest Columns", &guests_section},
}};

const CatalogueEntry* catalogue_find(char key)
{
    if (key >= 'a' && key <= 'z')
        key = static_cast<char>(key - 'a' + 'A');
    for (const CatalogueEntry& entry : catalogue)
        if (entry.key == key)
            return &entry;
    return nullptr;
}
