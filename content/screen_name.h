#pragma once
// The name of every stored screen: one home for the look command, the content checks and qpc's report.

#include <cstddef>
#include <string>
#include <string_view>

#include "content/issue.h"

// The screens outside the sections.
inline constexpr std::string_view screen_name_intro[2] = {"intro-1", "intro-2"};
inline constexpr std::string_view screen_name_page_one = "page-one";
inline constexpr std::string_view screen_name_welcome_help = "welcome-help";
inline constexpr std::string_view screen_name_reading_help = "reading-help";
inline constexpr std::string_view screen_name_goodbye[2] = {"goodbye-1", "goodbye-2"};
inline constexpr std::string_view screen_name_verse = "verse";

// A section's menu: "editors/menu".
inline std::string screen_name_menu(std::string_view folder)
{
    return std::string(folder) + "/menu";
}

// The article under a menu's letter, counted from 0: "editors/a".
inline std::string screen_name_article(std::string_view folder, std::size_t index)
{
    return std::string(folder) + "/" + static_cast<char>('a' + index);
}

// The ad under ad_keys[index], by its key in lower case: "ads/j".
inline std::string screen_name_ad(std::string_view folder, std::size_t index)
{
    return std::string(folder) + "/" + static_cast<char>(ad_keys[index] - 'A' + 'a');
}

// An article's page, counted from 0: "editors/a/3" (or "news/1" for a section that is one article).
inline std::string screen_name_page(std::string_view article, std::size_t index)
{
    return std::string(article) + "/" + std::to_string(index + 1);
}
