#include "tools/qpc/issue_source.h"

#include <filesystem>
#include <set>

#include "content/issue.h"
#include "content/reader_constants.h"
#include "tools/qpc/art_check.h"
#include "tools/qpc/reader_text_check.h"
#include "tools/qpc/screen_check.h"

namespace fs = std::filesystem;

namespace {

std::string join(const std::string& folder, const std::string& name)
{
    return (fs::path(folder) / name).string();
}

SourceText art_read(const std::string& path, ScreenRole role, Faults& faults, ArtKind kind = ArtKind::art)
{
    SourceText src = source_read(path, SourceKind::art, faults);
    if (!src.bytes.empty() || fs::exists(path)) {
        const LineOf line_of = [&](std::size_t at) { return src.line_of(at); };
        screen_check(src.bytes, role, path, line_of, faults);
        art_check(src.bytes, kind, path, line_of, faults);
    }
    return src;
}

void pages_check(const ArticleSource& article, Faults& faults)
{
    for (const ArticlePage& page : article.pages) {
        const LineOf line_of = [&](std::size_t at) { return page.line_of(at); };
        screen_check(page.bytes, ScreenRole::article_page, page.file, line_of, faults);
        const bool drawn = page.file.ends_with(".ans");
        art_check(page.bytes, drawn ? ArtKind::art : ArtKind::generated_page, page.file, line_of, faults);
    }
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
        if (line.size() != help_columns)
            faults.push_back({path, row, "a help row must be " + std::to_string(help_columns) + " characters, not " +
                                             std::to_string(line.size()) + "."});
        text += line;
        begin = i + 1;
    }
    if (row != help_rows)
        faults.push_back({path, row, "a help text has " + std::to_string(help_rows) + " rows, not " +
                                         std::to_string(row) + "."});
    screen_check_help(text, path, faults);
    return text;
}

using FileNames = std::set<std::string>;

// The files an article's pages come from: its source and its art pages.
void article_files(const ArticleSource& article, FileNames& used)
{
    for (const ArticlePage& page : article.pages)
        used.insert(fs::path(page.file).filename().string());
}

bool is_article_name(const std::string& name)
{
    return name.size() == 5 && name[0] >= 'a' && name[0] <= 'z' && name.substr(1) == ".txt";
}

// A fault for each file of a folder that no screen comes from, so that nothing is left out unnoticed.
void unused_files_check(const std::string& folder, const FileNames& used, Faults& faults)
{
    FileNames present;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name[0] != '.' && name.back() != '~')  // not an editor's own files
            present.insert(name);
    }
    for (const std::string& name : present) {
        if (used.count(name))
            continue;
        const std::string path = join(folder, name);
        if (is_article_name(name))
            faults.push_back({path, 0, "this article follows a gap: articles run a.txt, b.txt, c.txt ... "
                                       "with no letter left out."});
        else if (name.size() > 6 && name.substr(name.size() - 4) == ".ans" && name[1] == '.')
            faults.push_back({path, 0, "this art page stands in for no page: " + name.substr(0, 1) +
                                           ".txt has no such page, or is not read here."});
        else
            faults.push_back({path, 0, "this file is no part of the issue (FORMAT.md lists what each folder holds)."});
    }
}

// A section's style.txt, its name defaulting to the manifest's label, checked against row 1.
PageStyle section_style_read(const std::string& folder, const std::string& label, const PageFrame& frame,
                             Faults& faults)
{
    const std::string path = join(folder, "style.txt");
    PageStyle style = style_read(path, label, faults);
    style_check_bar(style, frame, path, faults);
    return style;
}

PagedSource paged_read(const std::string& folder, const std::string& label, const PageFrame& frame, Faults& faults)
{
    PagedSource s;
    s.style = section_style_read(folder, label, frame, faults);
    s.menu = art_read(join(folder, "menu.ans"), ScreenRole::full_screen, faults);
    FileNames used = {"style.txt", "menu.ans"};
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        const std::string path = join(folder, std::string(1, letter) + ".txt");
        if (!fs::exists(path))
            break;
        s.articles.push_back(article_read(path, s.style, frame, faults));
        pages_check(s.articles.back(), faults);
        article_files(s.articles.back(), used);
    }
    if (s.articles.empty())
        faults.push_back({join(folder, "a.txt"), 0, "a paged section needs at least the article a.txt."});
    std::vector<std::string> titles;
    for (const ArticleSource& a : s.articles)
        titles.push_back(a.title);
    art_check_menu_titles(s.menu.bytes, titles, join(folder, "menu.ans"),
                          [&](std::size_t at) { return s.menu.line_of(at); }, faults);
    unused_files_check(folder, used, faults);
    return s;
}

ArticleSource direct_read(const std::string& folder, const std::string& label, const PageFrame& frame, Faults& faults)
{
    const PageStyle style = section_style_read(folder, label, frame, faults);
    ArticleSource a = article_read(join(folder, "a.txt"), style, frame, faults);
    pages_check(a, faults);
    FileNames used = {"style.txt", "a.txt"};
    article_files(a, used);
    unused_files_check(folder, used, faults);
    return a;
}

ClosingSource closing_read(const std::string& folder, Faults& faults)
{
    ClosingSource s;
    s.goodbye_1 = art_read(join(folder, "goodbye-1.ans"), ScreenRole::full_screen, faults);
    s.goodbye_2 = art_read(join(folder, "goodbye-2.ans"), ScreenRole::full_screen, faults);
    s.verse = art_read(join(folder, "verse.ans"), ScreenRole::full_screen, faults);
    unused_files_check(folder, {"goodbye-1.ans", "goodbye-2.ans", "verse.ans"}, faults);
    return s;
}

SectionSource section_read(const Manifest& manifest, const SectionLine& line, Faults& faults)
{
    const std::string folder = join(manifest.root, line.folder);
    switch (line.kind) {
    case SectionKind::paged:
        return {line, paged_read(folder, line.label, manifest.frame, faults)};
    case SectionKind::direct:
        return {line, direct_read(folder, line.label, manifest.frame, faults)};
    case SectionKind::ads:
        break;
    }
    return {line, ads_read(folder, faults)};
}

}  // namespace

AdsSource ads_read(const std::string& folder, Faults& faults)
{
    AdsSource s;
    s.menu = art_read(join(folder, "menu.ans"), ScreenRole::full_screen, faults);
    FileNames used = {"menu.ans", "i.ans"};  // i.ans has a fault of its own
    for (char key : ad_keys) {
        const std::string name = std::string(1, static_cast<char>(key - 'A' + 'a')) + ".ans";
        s.ads.push_back(art_read(join(folder, name), ScreenRole::full_screen, faults));
        used.insert(name);
    }
    if (fs::exists(join(folder, "i.ans")))
        faults.push_back({join(folder, "i.ans"), 0, "there is no advertisement under I: I quits the reader."});
    unused_files_check(folder, used, faults);
    return s;
}

FrontSource front_read(const std::string& folder, Faults& faults)
{
    FrontSource s;
    s.page_one = art_read(join(folder, "page-one.ans"), ScreenRole::full_screen, faults, ArtKind::page_one);
    s.intro_1 = art_read(join(folder, "intro-1.ans"), ScreenRole::full_screen, faults);
    s.intro_2 = art_read(join(folder, "intro-2.ans"), ScreenRole::full_screen, faults);
    s.welcome_help = help_read(join(folder, "welcome-help.txt"), faults);
    s.reading_help = help_read(join(folder, "reading-help.txt"), faults);
    unused_files_check(folder, {"page-one.ans", "intro-1.ans", "intro-2.ans", "welcome-help.txt", "reading-help.txt"},
                       faults);
    return s;
}

IssueSource issue_read(const std::string& manifest_path, Faults& faults)
{
    IssueSource issue;
    issue.manifest = manifest_read(manifest_path, faults);
    const std::string& root = issue.manifest.root;
    issue.front = front_read(join(root, front_folder), faults);
    for (const SectionLine& line : issue.manifest.sections)
        if (fs::is_directory(join(root, line.folder)))
            issue.sections.push_back(section_read(issue.manifest, line, faults));
    issue.closing = closing_read(join(root, closing_folder), faults);
    const std::vector<ReaderText> texts = reader_texts();
    reader_text_check(texts, join(root, "reader_constants.h"), faults);
    return issue;
}

void content_check(const std::string& path, Faults& faults)
{
    const fs::path p = fs::path(path).lexically_normal();
    const fs::path folder = p.filename().empty() ? p.parent_path() : p;
    if (fs::is_regular_file(folder) && folder.filename() == manifest_name) {
        issue_read(folder.string(), faults);
        return;
    }
    if (fs::exists(folder / manifest_name)) {
        issue_read((folder / manifest_name).string(), faults);
        return;
    }
    // One folder: the manifest beside it says what it holds.
    const fs::path manifest_path = folder.parent_path() / manifest_name;
    if (!fs::is_directory(folder) || !fs::exists(manifest_path)) {
        faults.push_back({path, 0, std::string("this is neither a content folder with its ") + manifest_name +
                                       " nor a folder beside one."});
        return;
    }
    const std::string name = folder.filename().string();
    if (name == front_folder) {
        front_read(folder.string(), faults);
        return;
    }
    if (name == closing_folder) {
        closing_read(folder.string(), faults);
        return;
    }
    Faults manifest_faults;
    const Manifest manifest = manifest_read(manifest_path.string(), manifest_faults);
    for (const SectionLine& line : manifest.sections)
        if (line.folder == name) {
            section_read(manifest, line, faults);
            return;
        }
    faults.push_back({manifest_path.string(), 0, "no 'section:' line names the folder " + name + "/."});
}
