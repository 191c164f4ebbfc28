#pragma once
// Every stored screen under a name, for the look command and the content checks.

#include <string>
#include <string_view>
#include <vector>

struct StoredScreen {
    enum class Kind { article_page, full_screen, help_text };
    std::string name;  // "page-one", "editors/menu", "editors/a/3", "ads/j", "verse", ...
    std::string_view bytes;
    Kind kind;
};

std::vector<StoredScreen> stored_screens();
