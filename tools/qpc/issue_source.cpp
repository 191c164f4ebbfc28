#include "tools/qpc/issue_source.h"

#include <filesystem>

#include "content/issue.h"
#include "tools/qpc/screen_check.h"

namespace fs = std::filesystem;

namespace {

std::string join(const std::string& folder, const std::string& name)
{
    return (fs::path(folder) / name).string();
}

SourceText art_read(const std::string& path, ScreenRole role, Faults& faults)
{
    SourceText src = source_read(path, SourceKind::art, faults);
    if (!src.bytes.empty() || fs::exists(path))
        screen_check(src.bytes, role, path, [&](std::size_t at) { return src.line_of(at); }, faults);
    return src;
}

void pages_check(const ArticleSource& article, Faults& faults)
{
    for (const ArticlePage& page : article.pages)
        screen_check(page.bytes, ScreenRole::article_page, page.file,
                     [&](std::size_t at) { return page.line_of(at); }, faults);
}

std::string help_read(const std::string& path, Faults& faults)
{
    SourceText src = source_read(path, SourceKind::prose, faults);
    std::string text;
    int row = 0;
    std::size_t begin = 0;
    for (std::size_t i = 0; i <= src.bytes.size(); ++i) {
        if (i < src.bytes.size() && src.bytes[i] != '\n')
            continue;
        if (i == src.bytes.size() && begin == i)
            break;
        ++row;
        const std::string line = src.bytes.substr(begin, i - begin);
        if (line.size() != 49)
            faults.push_back({path, row, "a help row must be 49 characters, not " + std::to_string(line.size()) + "."});
        text += line;
        begin = i + 1;
    }
    if (row != 15)
        faults.push_back({path, row, "a help text has 15 rows, not " + std::to_string(row) + "."});
    screen_check_help(text, path, faults);
    return text;
}

}  // namespace

PagedSource paged_read(const std::string& folder, Faults& faults)
{
    PagedSource s;
    s.style = style_read(join(folder, "style.txt"), faults);
    s.menu = art_read(join(folder, "menu.ans"), ScreenRole::full_screen, faults);
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        const std::string path = join(folder, std::string(1, letter) + ".txt");
        if (!fs::exists(path))
            break;
        s.articles.push_back(article_read(path, s.style, faults));
        pages_check(s.articles.back(), faults);
    }
    if (s.articles.empty())
        faults.push_back({join(folder, "a.txt"), 0, "a paged section needs at least the article a.txt."});
    return s;
}

ArticleSource direct_read(const std::string& folder, Faults& faults)
{
    const PageStyle style = style_read(join(folder, "style.txt"), faults);
    ArticleSource a = article_read(join(folder, "a.txt"), style, faults);
    pages_check(a, faults);
    return a;
}

AdsSource ads_read(const std::string& folder, Faults& faults)
{
    AdsSource s;
    s.menu = art_read(join(folder, "menu.ans"), ScreenRole::full_screen, faults);
    for (char key : ad_keys) {
        const char lower = static_cast<char>(key - 'A' + 'a');
        s.ads.push_back(art_read(join(folder, std::string(1, lower) + ".ans"), ScreenRole::full_screen, faults));
    }
    if (fs::exists(join(folder, "i.ans")))
        faults.push_back({join(folder, "i.ans"), 0, "there is no advertisement under I: I quits the reader."});
    return s;
}

FrontSource front_read(const std::string& folder, Faults& faults)
{
    FrontSource s;
    s.page_one = art_read(join(folder, "page-one.ans"), ScreenRole::full_screen, faults);
    s.intro_1 = art_read(join(folder, "intro-1.ans"), ScreenRole::full_screen, faults);
    s.intro_2 = art_read(join(folder, "intro-2.ans"), ScreenRole::full_screen, faults);
    s.welcome_help = help_read(join(folder, "welcome-help.txt"), faults);
    s.reading_help = help_read(join(folder, "reading-help.txt"), faults);
    return s;
}

ClosingSource closing_read(const std::string& folder, Faults& faults)
{
    ClosingSource s;
    s.goodbye_1 = art_read(join(folder, "goodbye-1.ans"), ScreenRole::full_screen, faults);
    s.goodbye_2 = art_read(join(folder, "goodbye-2.ans"), ScreenRole::full_screen, faults);
    s.verse = art_read(join(folder, "verse.ans"), ScreenRole::full_screen, faults);
    return s;
}

void folder_check(const std::string& folder, Faults& faults)
{
    const std::string name = fs::path(folder).lexically_normal().filename().string().empty()
                                 ? fs::path(folder).lexically_normal().parent_path().filename().string()
                                 : fs::path(folder).lexically_normal().filename().string();
    static const char* const paged[] = {"editors", "views", "fillers", "recipes", "humor", "shareware", "guests"};
    for (const char* p : paged)
        if (name == p) {
            paged_read(folder, faults);
            return;
        }
    if (name == "news" || name == "announce")
        direct_read(folder, faults);
    else if (name == "ads")
        ads_read(folder, faults);
    else if (name == "front")
        front_read(folder, faults);
    else if (name == "closing")
        closing_read(folder, faults);
    else if (fs::is_directory(folder)) {
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.is_directory())
                folder_check(entry.path().string(), faults);
    } else
        faults.push_back({folder, 0, "this is not a content folder."});
}
