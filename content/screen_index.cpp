#include "content/screen_index.h"

#include "content/issue.h"
#include "content/screen_name.h"

namespace {

void add_article(std::vector<StoredScreen>& out, const std::string& name, const Article& a)
{
    for (int p = 0; p < a.page_count; ++p)
        out.push_back({screen_name_page(name, static_cast<std::size_t>(p)), a.pages[p].view(),
                       StoredScreen::Kind::article_page});
}

}  // namespace

std::vector<StoredScreen> stored_screens()
{
    using K = StoredScreen::Kind;
    const Catalogue& c = catalogue;
    std::vector<StoredScreen> out;
    out.push_back({std::string(screen_name_intro[0]), c.intro[0].view(), K::full_screen});
    out.push_back({std::string(screen_name_intro[1]), c.intro[1].view(), K::full_screen});
    out.push_back({std::string(screen_name_page_one), c.page_one.view(), K::full_screen});
    out.push_back({std::string(screen_name_welcome_help), c.welcome_help, K::help_text});
    out.push_back({std::string(screen_name_reading_help), c.reading_help, K::help_text});
    for (const CatalogueEntry& entry : c.sections) {
        const std::string folder = entry.folder;
        if (const auto* paged = std::get_if<const PagedSection*>(&entry.section)) {
            out.push_back({screen_name_menu(folder), (*paged)->menu.view(), K::full_screen});
            for (int i = 0; i < (*paged)->article_count; ++i)
                add_article(out, screen_name_article(folder, static_cast<std::size_t>(i)), (*paged)->articles[i]);
        } else if (const auto* direct = std::get_if<const DirectArticle*>(&entry.section)) {
            add_article(out, folder, (*direct)->article);
        } else {
            const AdSection& ads = *std::get<const AdSection*>(entry.section);
            out.push_back({screen_name_menu(folder), ads.menu.view(), K::full_screen});
            for (int i = 0; i < ads.ad_count; ++i)
                out.push_back({screen_name_ad(folder, static_cast<std::size_t>(i)), ads.ads[i].view(), K::full_screen});
        }
    }
    out.push_back({std::string(screen_name_goodbye[0]), c.goodbye[0].view(), K::full_screen});
    out.push_back({std::string(screen_name_goodbye[1]), c.goodbye[1].view(), K::full_screen});
    out.push_back({std::string(screen_name_verse), c.verse.view(), K::full_screen});
    return out;
}
