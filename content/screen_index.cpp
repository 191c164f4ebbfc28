#include "content/screen_index.h"

#include "content/issue.h"

namespace {

void add_article(std::vector<StoredScreen>& out, const std::string& prefix, const Article& a)
{
    for (int p = 0; p < a.page_count; ++p)
        out.push_back({prefix + "/" + std::to_string(p + 1), a.pages[p].view(), StoredScreen::Kind::article_page});
}

std::string lower_letter(char upper)
{
    return std::string(1, static_cast<char>(upper - 'A' + 'a'));
}

}  // namespace

std::vector<StoredScreen> stored_screens()
{
    using K = StoredScreen::Kind;
    const Catalogue& c = catalogue;
    std::vector<StoredScreen> out;
    out.push_back({"intro-1", c.intro[0].view(), K::full_screen});
    out.push_back({"intro-2", c.intro[1].view(), K::full_screen});
    out.push_back({"page-one", c.page_one.view(), K::full_screen});
    out.push_back({"welcome-help", c.welcome_help, K::help_text});
    out.push_back({"reading-help", c.reading_help, K::help_text});
    for (const CatalogueEntry& entry : c.sections) {
        const std::string folder = entry.folder;
        if (const auto* paged = std::get_if<const PagedSection*>(&entry.section)) {
            out.push_back({folder + "/menu", (*paged)->menu.view(), K::full_screen});
            for (int i = 0; i < (*paged)->article_count; ++i)
                add_article(out, folder + "/" + lower_letter(static_cast<char>('A' + i)), (*paged)->articles[i]);
        } else if (const auto* direct = std::get_if<const DirectArticle*>(&entry.section)) {
            add_article(out, folder, (*direct)->article);
        } else {
            const AdSection& ads = *std::get<const AdSection*>(entry.section);
            out.push_back({folder + "/menu", ads.menu.view(), K::full_screen});
            for (int i = 0; i < ads.ad_count; ++i)
                out.push_back({folder + "/" + lower_letter(ad_keys[static_cast<std::size_t>(i)]), ads.ads[i].view(),
                               K::full_screen});
        }
    }
    out.push_back({"goodbye-1", c.goodbye[0].view(), K::full_screen});
    out.push_back({"goodbye-2", c.goodbye[1].view(), K::full_screen});
    out.push_back({"verse", c.verse.view(), K::full_screen});
    return out;
}
