#include "tools/qpc/issue_encode.h"

#include <cstdio>

#include "content/issue.h"
#include "tools/qpc/screen_encode.h"

void issue_each_screen(IssueSource& issue,
                       const std::function<void(const std::string& name, std::string& bytes, ScreenRole role)>& each)
{
    const auto full = ScreenRole::full_screen;
    auto pages = [&](const std::string& prefix, ArticleSource& a) {
        for (std::size_t i = 0; i < a.pages.size(); ++i)
            each(prefix + "/" + std::to_string(i + 1), a.pages[i].bytes, ScreenRole::article_page);
    };
    each("intro-1", issue.front.intro_1.bytes, full);
    each("intro-2", issue.front.intro_2.bytes, full);
    each("page-one", issue.front.page_one.bytes, full);
    for (SectionSource& section : issue.sections) {
        const std::string& folder = section.line.folder;
        if (auto* paged = std::get_if<PagedSource>(&section.content)) {
            each(folder + "/menu", paged->menu.bytes, full);
            for (std::size_t i = 0; i < paged->articles.size(); ++i)
                pages(folder + "/" + std::string(1, static_cast<char>('a' + i)), paged->articles[i]);
        } else if (auto* direct = std::get_if<ArticleSource>(&section.content)) {
            pages(folder, *direct);
        } else {
            AdsSource& ads = std::get<AdsSource>(section.content);
            each(folder + "/menu", ads.menu.bytes, full);
            for (std::size_t i = 0; i < ads.ads.size(); ++i)
                each(folder + "/" + std::string(1, static_cast<char>(ad_keys[i] - 'A' + 'a')), ads.ads[i].bytes, full);
        }
    }
    each("goodbye-1", issue.closing.goodbye_1.bytes, full);
    each("goodbye-2", issue.closing.goodbye_2.bytes, full);
    each("verse", issue.closing.verse.bytes, full);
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
