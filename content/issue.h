#pragma once
// The stored screens and the shapes they come in; the generated units define them.

#include <cstddef>
#include <cstdint>
#include <string_view>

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

inline constexpr std::size_t help_text_size = 735;

// Page one's unit.
extern const Screen main_menu_screen;
extern const Screen intro_screens[2];
extern const char welcome_help_text[help_text_size + 1];
extern const char reading_help_text[help_text_size + 1];
extern const char brief_switch[];     // the argument that leaves out the art and the help box
extern const char attribute_reset[];  // written after the closing sequence
extern const char pager_prompt[];

// The closing unit.
extern const Screen goodbye_screens[2];
extern const Screen closing_verse;
extern const char closing_reset[];

// The sections' units.
extern const PagedSection editors_section;
extern const DirectArticle news_article;
extern const PagedSection views_section;
extern const DirectArticle announcements_article;
extern const PagedSection fillers_section;
extern const PagedSection recipes_section;
extern const PagedSection humor_section;
extern const PagedSection shareware_section;
extern const AdSection ads_section;
extern const PagedSection guests_section;
