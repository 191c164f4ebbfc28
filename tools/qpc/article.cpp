#include "tools/qpc/article.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/qpc/screen_check.h"
#include "tools/qpc/source_text.h"
#include "tools/qpc/text_lines.h"

namespace {

// One row of a page body, before colour.
struct BodyLine {
    enum class Kind { blank, text, heading, code, bullet_first, bullet_rest } kind;
    std::string text;
    int source_line;
};

// Greedy wrap of words into lines of at most width columns.
std::vector<std::string> wrap(const std::string& text, int width)
{
    std::vector<std::string> out;
    std::istringstream words(text);
    std::string word, line;
    while (words >> word) {
        if (line.empty())
            line = word;
        else if (static_cast<int>(line.size() + 1 + word.size()) <= width)
            line += ' ' + word;
        else {
            out.push_back(line);
            line = word;
        }
    }
    if (!line.empty())
        out.push_back(line);
    return out;
}

std::string sgr(const std::string& codes)
{
    return "\x1b[0;" + codes + "m";
}

std::string at(int row, int column)
{
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

constexpr const char* rule_char = "\xC4";  // single horizontal line

std::string rule(int width)
{
    std::string r;
    for (int i = 0; i < width; ++i)
        r += rule_char;
    return r;
}

std::string render_page(const PageStyle& style, const PageFrame& frame, const std::string& title, int page,
                        int pages, const std::vector<BodyLine>& body)
{
    std::string s = "\x1b[2J\x1b[H";
    // Row 1: the header bar, all 80 columns, then a cursor move (never a line break after column 80).
    const std::string left = " " + frame.masthead + " \xB3 " + style.section;
    const std::string right = frame.date + " ";
    std::string bar = left + std::string(static_cast<std::size_t>(80 - static_cast<int>(left.size() + right.size())), ' ') + right;
    s += sgr(style.bar) + bar;
    // Row 3: title and page count.
    const std::string count = "Page " + std::to_string(page) + " of " + std::to_string(pages);
    s += at(3, 3) + sgr(style.title) + title;
    s += at(3, 79 - static_cast<int>(count.size())) + count;
    s += at(4, 3) + sgr(style.rule) + rule(76);
    std::string colour;
    auto use = [&](const std::string& codes) {
        if (codes != colour) {
            s += sgr(codes);
            colour = codes;
        }
    };
    colour = style.rule;
    int row = 5;
    for (const BodyLine& line : body) {
        switch (line.kind) {
        case BodyLine::Kind::blank:
            break;
        case BodyLine::Kind::text:
            s += at(row, 3);
            use(style.text);
            s += line.text;
            break;
        case BodyLine::Kind::heading:
            s += at(row, 3);
            use(style.heading);
            s += line.text;
            break;
        case BodyLine::Kind::code:
            s += at(row, 5);
            use(style.code);
            s += line.text;
            break;
        case BodyLine::Kind::bullet_first:
            s += at(row, 4);
            use(style.bullet);
            s += "\xFE";
            s += at(row, 6);
            use(style.text);
            s += line.text;
            break;
        case BodyLine::Kind::bullet_rest:
            s += at(row, 6);
            use(style.text);
            s += line.text;
            break;
        }
        ++row;
    }
    const std::string footer = " " + (page < pages ? frame.footer_continues : frame.footer_ends) + " ";
    const int side = (76 - static_cast<int>(footer.size())) / 2;
    s += at(23, 3) + sgr(style.rule) + rule(side) + footer + rule(76 - side - static_cast<int>(footer.size()));
    s += at(23, 1) + "\x1b[0m";
    return s;
}

}  // namespace

int ArticlePage::line_of(std::size_t offset) const
{
    if (line_start.empty())
        return first_line;
    return static_cast<int>(std::upper_bound(line_start.begin(), line_start.end(), offset) - line_start.begin());
}

PageStyle style_read(const std::string& path, const std::string& section, Faults& faults)
{
    PageStyle style;
    style.section = section;
    const SourceText src = source_read(path, SourceKind::prose, faults);
    const std::vector<std::string> lines = lines_split(src.bytes);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int line_no = static_cast<int>(i) + 1;
        std::string line = lines[i];
        if (auto hash = line.find('#'); hash != std::string::npos)
            line.resize(hash);
        line = trim(line);
        if (line.empty())
            continue;
        const auto colon = line.find(':');
        if (colon == std::string::npos) {
            faults.push_back({path, line_no, "a style line must read 'name: value'."});
            continue;
        }
        const std::string key = trim(line.substr(0, colon));
        std::string value = trim(line.substr(colon + 1));
        if (auto space = value.find(' '); key != "section" && space != std::string::npos)
            value.resize(space);
        if (key != "section" && value.find_first_not_of("0123456789;") != std::string::npos) {
            faults.push_back({path, line_no, "the colours of '" + key + "' must be attribute codes such as 1;37;44."});
            continue;
        }
        if (key == "section") style.section = value;
        else if (key == "bar") style.bar = value;
        else if (key == "title") style.title = value;
        else if (key == "rule") style.rule = value;
        else if (key == "text") style.text = value;
        else if (key == "heading") style.heading = value;
        else if (key == "code") style.code = value;
        else if (key == "bullet") style.bullet = value;
        else faults.push_back({path, line_no, "the style has no part called '" + key + "'."});
    }
    if (style.section.empty())
        faults.push_back({path, 1, "the style must name its section ('section: ...')."});
    return style;
}

void style_check_bar(const PageStyle& style, const PageFrame& frame, const std::string& path, Faults& faults)
{
    const std::size_t used = frame.masthead.size() + frame.date.size() + style.section.size() + 5;
    if (used > 80)
        faults.push_back({path, 1, "the header bar would be " + std::to_string(used) +
                                       " columns with the section's name '" + style.section + "'; 80 fit."});
}

ArticleSource article_read(const std::string& path, const PageStyle& style, const PageFrame& frame, Faults& faults)
{
    ArticleSource article;
    const SourceText src = source_read(path, SourceKind::prose, faults);
    const std::vector<std::string> lines = lines_split(src.bytes);
    auto fault = [&](int line, std::string message) { faults.push_back({path, line, std::move(message)}); };

    std::string byline;
    std::size_t i = 0;
    for (; i < lines.size(); ++i) {
        const std::string line = trim(lines[i]);
        if (line.empty())
            break;
        if (line.rfind("title:", 0) == 0)
            article.title = trim(line.substr(6));
        else if (line.rfind("byline:", 0) == 0)
            byline = trim(line.substr(7));
        else {
            fault(static_cast<int>(i) + 1, "the article must begin with 'title:' and 'byline:' lines, then a blank line.");
            break;
        }
    }
    if (article.title.empty())
        fault(1, "the article has no title.");
    if (static_cast<int>(article.title.size()) > max_title)
        fault(1, "the title is " + std::to_string(article.title.size()) + " characters; at most " +
                     std::to_string(max_title) + " fit.");

    // Split the body into pages of blocks.
    struct RawPage {
        std::vector<BodyLine> body;
        int first_line;
    };
    std::vector<RawPage> raw(1, RawPage{{}, static_cast<int>(i) + 1});
    if (!byline.empty()) {
        raw[0].body.push_back({BodyLine::Kind::heading, byline, 2});
        raw[0].body.push_back({BodyLine::Kind::blank, {}, 2});
    }
    std::string paragraph;
    int paragraph_line = 0;
    BodyLine::Kind pending_kind = BodyLine::Kind::text;
    auto end_block = [&] {
        if (paragraph.empty())
            return;
        const int width = pending_kind == BodyLine::Kind::bullet_first ? body_width - 3 : body_width;
        bool first = true;
        for (const std::string& l : wrap(paragraph, width)) {
            BodyLine::Kind k = pending_kind;
            if (pending_kind == BodyLine::Kind::bullet_first && !first)
                k = BodyLine::Kind::bullet_rest;
            raw.back().body.push_back({k, l, paragraph_line});
            first = false;
        }
        paragraph.clear();
    };
    bool last_blank = true;
    for (++i; i < lines.size(); ++i) {
        const int line_no = static_cast<int>(i) + 1;
        const std::string& line = lines[i];
        const std::string t = trim(line);
        if (t == "---") {
            end_block();
            raw.push_back(RawPage{{}, line_no});
            last_blank = true;
            continue;
        }
        if (t.empty()) {
            end_block();
            if (!last_blank)
                raw.back().body.push_back({BodyLine::Kind::blank, {}, line_no});
            last_blank = true;
            continue;
        }
        last_blank = false;
        if (line.rfind("|", 0) == 0) {
            end_block();
            std::string text = line.substr(1);
            if (!text.empty() && text[0] == ' ')
                text.erase(0, 1);
            while (!text.empty() && text.back() == ' ')
                text.pop_back();
            if (static_cast<int>(text.size()) > verbatim_width)
                fault(line_no, "a verbatim line is " + std::to_string(text.size()) + " characters; at most " +
                                   std::to_string(verbatim_width) + " fit.");
            raw.back().body.push_back({BodyLine::Kind::code, text, line_no});
        } else if (line.rfind("# ", 0) == 0) {
            end_block();
            const std::string text = trim(line.substr(2));
            if (static_cast<int>(text.size()) > body_width)
                fault(line_no, "a heading is longer than " + std::to_string(body_width) + " characters.");
            raw.back().body.push_back({BodyLine::Kind::heading, text, line_no});
        } else if (line.rfind("* ", 0) == 0) {
            end_block();
            pending_kind = BodyLine::Kind::bullet_first;
            paragraph = trim(line.substr(2));
            paragraph_line = line_no;
        } else if (line.rfind("  ", 0) == 0 && pending_kind == BodyLine::Kind::bullet_first && !paragraph.empty()) {
            paragraph += ' ' + t;
        } else {
            if (pending_kind != BodyLine::Kind::text)
                end_block();
            if (paragraph.empty()) {
                pending_kind = BodyLine::Kind::text;
                paragraph_line = line_no;
                paragraph = t;
            } else {
                paragraph += ' ' + t;
            }
        }
    }
    end_block();

    namespace fs = std::filesystem;
    const fs::path p(path);
    const int count = static_cast<int>(raw.size());
    for (int n = 0; n < count; ++n) {
        RawPage& page = raw[static_cast<std::size_t>(n)];
        while (!page.body.empty() && page.body.back().kind == BodyLine::Kind::blank)
            page.body.pop_back();
        std::size_t lead = 0;
        while (lead < page.body.size() && page.body[lead].kind == BodyLine::Kind::blank)
            ++lead;
        page.body.erase(page.body.begin(), page.body.begin() + static_cast<std::ptrdiff_t>(lead));

        const fs::path art = p.parent_path() / (p.stem().string() + "." + std::to_string(n + 1) + ".ans");
        ArticlePage out;
        out.first_line = page.first_line;
        if (fs::exists(art)) {
            if (!page.body.empty() && !(n == 0 && page.body.size() <= 2 && !byline.empty()))
                fault(page.first_line, "page " + std::to_string(n + 1) + " is an art page (" +
                                           art.filename().string() + ") and must be left empty here.");
            SourceText art_src = source_read(art.string(), SourceKind::art, faults);
            out.bytes = std::move(art_src.bytes);
            out.file = art.string();
            out.line_start = std::move(art_src.line_start);
            article.pages.push_back(std::move(out));
            continue;
        }
        const int used = static_cast<int>(page.body.size());
        const std::string where = "page " + std::to_string(n + 1) + " of " + std::to_string(count);
        if (used > body_rows)
            fault(page.body[static_cast<std::size_t>(body_rows)].source_line,
                  where + " has " + std::to_string(used) + " lines; at most " + std::to_string(body_rows) +
                      " fit, and this line is the first that does not.");
        const int need = n + 1 == count ? min_fill_last : min_fill;
        if (used < need)
            fault(page.first_line, where + " has only " + std::to_string(used) + " lines; a page needs at least " +
                                       std::to_string(need) + " of " + std::to_string(body_rows) + ".");
        if (used > body_rows)
            page.body.resize(static_cast<std::size_t>(body_rows));
        out.bytes = render_page(style, frame, article.title, n + 1, count, page.body);
        out.file = path;
        article.pages.push_back(std::move(out));
    }
    return article;
}
