#pragma once
// Names for the parts of the built issue that tests look at, found through the catalogue.

#include <stdexcept>
#include <string_view>

#include "content/catalogue.h"
#include "content/issue.h"
#include "content/reader_constants.h"

// The section a key opens, as the kind the test expects it to be.
template <class Section>
const Section& section_of(char key)
{
    const CatalogueEntry* entry = catalogue_find(key);
    if (!entry || !std::holds_alternative<const Section*>(entry->section))
        throw std::logic_error("the catalogue has no such section under that key");
    return *std::get<const Section*>(entry->section);
}

inline const Screen& main_menu_screen = catalogue.page_one;
inline const Screen (&intro_screens)[2] = catalogue.intro;
inline const Screen (&goodbye_screens)[2] = catalogue.goodbye;
inline const Screen& closing_verse = catalogue.verse;
inline const char* const welcome_help_text = catalogue.welcome_help.data();
inline const char* const reading_help_text = catalogue.reading_help.data();
inline constexpr std::string_view closing_reset = attribute_reset;

inline const PagedSection& editors_section = section_of<PagedSection>('E');
inline const DirectArticle& news_article = section_of<DirectArticle>('N');
inline const PagedSection& views_section = section_of<PagedSection>('V');
inline const PagedSection& shareware_section = section_of<PagedSection>('S');
inline const AdSection& ads_section = section_of<AdSection>('B');
inline const PagedSection& guests_section = section_of<PagedSection>('W');
