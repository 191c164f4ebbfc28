#include "content/screen_index.h"

#include "content/catalogue.h"

namespace {

const char* folder_of(char key)
{
    switch (key) {
    case 'E': return "editors";
    case 'N': return "news";
    case 'V': return "views";
    case 'A': return "announce";
    case 'F': return "fillers";
    case 'R': return "recipes";
    case 'H': return "humor";
    case 'S': return "shareware";
    case 'B': return "ads";
    default: return "guests";
    }
}

void add_article(std::vector<StoredScreen>& out, const std::string& prefix, const Article& a)
{
    for (int p = 0; p < a.page_count; ++p)
        out.push_back({prefix + "/" + std::to_string(p + 1), a.pages[p].view(), StoredScreen::Kind::article_page});
}

}  // namespace

std::vector<StoredScreen> stored_screens()
{
    using K = StoredScreen::Kind;
    std::vector<StoredScreen> out;
    out.push_back({"intro-1", intro_screens[0].view(), K::full_screen});
    out.push_back({"intro-2", intro_screens[1].view(), K::full_screen});
    out.push_back({"page-one", main_menu_screen.view(), K::full_screen});
    out.push_back({"welcome-help", {welcome_help_text, help_text_size}, K::help_text});
    out.push_back({"reading-help", {reading_help_text, help_text_size}, K::help_text});
    for (const CatalogueEntry& entry : catalogue) {
        const std::string folder = folder_of(entry.key);
        if (const auto* paged = std::get_if<const PagedSection*>(&entry.section)) {
            out.push_back({folder + "/menu", (*paged)->menu.view(), K::full_screen});
            for (int i = 0; i < (*paged)->article_count; ++i)
                add_article(out, folder + "/" + std::string(1, static_cast<char>('a' + i)), (*paged)->articles[i]);
        } else if (const auto* direct = std::get_if<const DirectArticle*>(&entry.section)) {
            add_article(out, folder, (*direct)->article);
        } else {
            const AdSection& ads = *std::get<const AdSection*>(entry.section);
            out.push_back({folder + "/menu", ads.menu.view(), K::full_screen});
            for (int i = 0; i < ads.ad_count; ++i)
                out.push_back({folder + "/" + std::string(1, static_cast<char>(ad_keys[static_cast<std::size_t>(i)] - 'A' + 'a')),
                               ads.ads[i].view(), K::full_screen});
        }
    }
    out.push_back({"goodbye-1", goodbye_screens[0].view(), K::full_screen});
    out.push_back({"goodbye-2", goodbye_screens[1].view(), K::full_screen});
    out.push_back({"verse", closing_verse.view(), K::full_screen});
    return out;
}
