#pragma once
// The shapes the stored screens come in, and the one way in to them: the catalogue,
// which qpc generates from content/issue.txt.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

// One stored screen or page: code page 437 with ANSI sequences, NUL-terminated.
struct Screen {
    const char* bytes;
    std::size_t size;  // bytes before the NUL
    std::string_view view() const { return {bytes, size}; }
};

// An article's pages, first page first; page_count equals the table's length.
struct Article {
    const char* title;
    const Screen* pages;
    std::int16_t page_count;
};

// A section with a menu whose letters A, B, C ... open its articles in order.
struct PagedSection {
    Screen menu;
    const Article* articles;
    int article_count;
};

// A section that page one opens straight into its article.
struct DirectArticle {
    Article article;
};

// The advertisement section: a menu and one screen per key of ad_keys.
inline constexpr std::string_view ad_keys = "ABCDEFGHJK";

struct AdSection {
    Screen menu;
    const Screen* ads;  // in the order of ad_keys
    int ad_count;
};

// Which help text the help box shows.
enum class HelpKind : std::uint8_t { welcome = 1, reading = 2 };

using SectionRef = std::variant<const PagedSection*, const DirectArticle*, const AdSection*>;

// One section as page one offers it.
struct CatalogueEntry {
    char key;            // upper case; the lower case opens it too
    const char* label;   // as page one writes it
    const char* folder;  // its sources under content/, and its screens' names
    SectionRef section;
};

// The whole issue, in the order the manifest gives it.
struct Catalogue {
    Screen intro[2];
    Screen page_one;
    std::string_view welcome_help;  // help_text_size characters, row after row
    std::string_view reading_help;
    std::span<const CatalogueEntry> sections;  // page-one order: left column then right, row by row
    Screen goodbye[2];
    Screen verse;
    std::string_view date;  // the volume, number and date, as its pages carry them
};

extern const Catalogue catalogue;
