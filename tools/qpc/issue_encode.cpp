#include "tools/qpc/issue_encode.h"

#include <cstdio>

#include "content/screen_name.h"
#include "tools/qpc/screen_encode.h"

void issue_each_screen(IssueSource& issue,
                       const std::function<void(const std::string& name, std::string& bytes, ScreenRole role)>& each)
{
    const auto full = ScreenRole::full_screen;
    auto pages = [&](const std::string& article, ArticleSource& a) {
        for (std::size_t i = 0; i < a.pages.size(); ++i)
            each(screen_name_page(article, i), a.pages[i].bytes, ScreenRole::article_page);
    };
    each(std::string(screen_name_intro[0]), issue.front.intro_1.bytes, full);
    each(std::string(screen_name_intro[1]), issue.front.intro_2.bytes, full);
    each(std::string(screen_name_page_one), issue.front.page_one.bytes, full);
    for (SectionSource& section : issue.sections) {
        const std::string& folder = section.line.folder;
        if (auto* paged = std::get_if<PagedSource>(&section.content)) {
            each(screen_name_menu(folder), paged->menu.bytes, full);
            for (std::size_t i = 0; i < paged->articles.size(); ++i)
                pages(screen_name_article(folder, i), paged->articles[i]);
        } else if (auto* direct = std::get_if<ArticleSource>(&section.content)) {
            pages(folder, *direct);
        } else {
            AdsSource& ads = std::get<AdsSource>(section.content);
            each(screen_name_menu(folder), ads.menu.bytes, full);
            for (std::size_t i = 0; i < ads.ads.size(); ++i)
                each(screen_name_ad(folder, i), ads.ads[i].bytes, full);
        }
    }
    each(std::string(screen_name_goodbye[0]), issue.closing.goodbye_1.bytes, full);
    each(std::string(screen_name_goodbye[1]), issue.closing.goodbye_2.bytes, full);
    each(std::string(screen_name_verse), issue.closing.verse.bytes, full);
}

std::vector<EncodedSize> issue_encode(IssueSource& issue, Faults& faults)
{
    std::vector<EncodedSize> sizes;
    issue_each_screen(issue, [&](const std::string& name, std::string& bytes, ScreenRole role) {
        const std::size_t before = screen_line_bytes(bytes);
        bytes = screen_encode(bytes);
        sizes.push_back({name, before, screen_line_bytes(bytes)});
        screen_check(bytes, role, name + " as re-encoded", [](std::size_t) { return 1; }, faults);
    });
    return sizes;
}

namespace {

// Seconds on a line of `bps` bits a second, ten bits a byte.
double seconds_at(std::size_t bytes, int bps)
{
    return static_cast<double>(bytes) * 10.0 / bps;
}

}  // namespace

std::string encode_report(const std::vector<EncodedSize>& sizes)
{
    std::string out;
    char line[160];
    std::snprintf(line, sizeof line, "%-22s %8s %8s %9s %9s\n", "screen", "written", "stored", "2400 bps", "14400 bps");
    out += line;
    std::size_t source = 0, encoded = 0;
    for (const EncodedSize& s : sizes) {
        std::snprintf(line, sizeof line, "%-22s %8zu %8zu %8.2fs %8.2fs\n", s.name.c_str(), s.source, s.encoded,
                      seconds_at(s.encoded, 2400), seconds_at(s.encoded, 14400));
        out += line;
        source += s.source;
        encoded += s.encoded;
    }
    std::snprintf(line, sizeof line, "%-22s %8zu %8zu %8.1fs %8.1fs\n", "total", source, encoded,
                  seconds_at(encoded, 2400), seconds_at(encoded, 14400));
    out += line;
    return out;
}
