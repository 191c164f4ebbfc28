#include "tools/qpc/article.h"

#include <algorithm>
#include <filesystem>
#include <functional>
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
    // Row 1: the header bar, all the columns, then a cursor move (never a line break after the last column).
    const std::string left = " " + frame.masthead + " \xB3 " + style.section;
    const std::string right = frame.date + " ";
    std::string bar = left + std::string(static_cast<std::size_t>(screen_columns - static_cast<int>(left.size() + right.size())), ' ') + right;
    s += sgr(style.bar) + bar;
    // Row 3: title and page count.
    const std::string count = "Page " + std::to_string(page) + " of " + std::to_string(pages);
    s += at(3, 3) + sgr(style.title) + title;
    s += at(3, 79 - static_cast<int>(count.size())) + count;
    s += at(4, 3) + sgr(style.rule) + rule(body_width);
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
    const int side = (body_width - static_cast<int>(footer.size())) / 2;
    s += at(23, 3) + sgr(style.rule) + rule(side) + footer + rule(body_width - side - static_cast<int>(footer.size()));
    s += at(23, 1) + "\x1b[0m";
    return s;
}

}  // namespace

int ArticlePage::line_of(std::size_t offset) const
{
    return line_start.empty() ? first_line : source_line_of(line_start, offset);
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
    if (used > screen_columns)
        faults.push_back({path, 1, "the header bar would be " + std::to_string(used) +
                                       " columns with the section's name '" + style.section + "'; " +
                                       std::to_string(screen_columns) + " fit."});
}

namespace {

using FaultAt = std::function<void(int line, std::string message)>;

// The lines before the first blank line: title and byline.
struct ArticleHead {
    std::string title;
    std::string byline;
    std::size_t blank = 0;  // index of the blank line (or of a faulty head line) that ends the head
};

ArticleHead head_read(const std::vector<std::string>& lines, const FaultAt& fault)
{
    ArticleHead head;
    std::size_t& i = head.blank;
    for (; i < lines.size(); ++i) {
        const std::string line = trim(lines[i]);
        if (line.empty())
            break;
        if (line.rfind("title:", 0) == 0)
            head.title = trim(line.substr(6));
        else if (line.rfind("byline:", 0) == 0)
            head.byline = trim(line.substr(7));
        else {
            fault(static_cast<int>(i) + 1, "the article must begin with 'title:' and 'byline:' lines, then a blank line.");
            break;
        }
    }
    if (head.title.empty())
        fault(1, "the article has no title.");
    if (static_cast<int>(head.title.size()) > max_title)
        fault(1, "the title is " + std::to_string(head.title.size()) + " characters; at most " +
                     std::to_string(max_title) + " fit.");
    return head;
}

// A page's body lines as the source gives them, before layout.
struct RawPage {
    std::vector<BodyLine> body;
    int first_line;
};

// Turns the body's source lines into pages of body lines, block by block.
class BodyReader {
public:
    BodyReader(int first_line, const std::string& byline) : pages_(1, RawPage{{}, first_line})
    {
        if (!byline.empty()) {
            pages_[0].body.push_back({BodyLine::Kind::heading, byline, 2});
            pages_[0].body.push_back({BodyLine::Kind::blank, {}, 2});
        }
    }

    void read(const std::string& line, int line_no, const FaultAt& fault)
    {
        const std::string t = trim(line);
        if (t == "---") {
            end_block();
            pages_.push_back(RawPage{{}, line_no});
            last_blank_ = true;
            return;
        }
        if (t.empty()) {
            end_block();
            if (!last_blank_)
                add({BodyLine::Kind::blank, {}, line_no});
            last_blank_ = true;
            return;
        }
        last_blank_ = false;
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
            add({BodyLine::Kind::code, text, line_no});
        } else if (line.rfind("# ", 0) == 0) {
            end_block();
            const std::string text = trim(line.substr(2));
            if (static_cast<int>(text.size()) > body_width)
                fault(line_no, "a heading is longer than " + std::to_string(body_width) + " characters.");
            add({BodyLine::Kind::heading, text, line_no});
        } else if (line.rfind("* ", 0) == 0) {
            end_block();
            pending_ = BodyLine::Kind::bullet_first;
            paragraph_ = trim(line.substr(2));
            paragraph_line_ = line_no;
        } else if (line.rfind("  ", 0) == 0 && pending_ == BodyLine::Kind::bullet_first && !paragraph_.empty()) {
            paragraph_ += ' ' + t;
        } else {
            if (pending_ != BodyLine::Kind::text)
                end_block();
            if (paragraph_.empty()) {
                pending_ = BodyLine::Kind::text;
                paragraph_line_ = line_no;
                paragraph_ = t;
            } else {
                paragraph_ += ' ' + t;
            }
        }
    }

    std::vector<RawPage> finish()
    {
        end_block();
        return std::move(pages_);
    }

private:
    void add(BodyLine line) { pages_.back().body.push_back(std::move(line)); }

    // Wraps the paragraph or bullet being read into body lines.
    void end_block()
    {
        if (paragraph_.empty())
            return;
        const bool bullet = pending_ == BodyLine::Kind::bullet_first;
        bool first = true;
        for (const std::string& l : wrap(paragraph_, bullet ? body_width - 3 : body_width)) {
            add({bullet && !first ? BodyLine::Kind::bullet_rest : pending_, l, paragraph_line_});
            first = false;
        }
        paragraph_.clear();
    }

    std::vector<RawPage> pages_;
    std::string paragraph_;
    int paragraph_line_ = 0;
    BodyLine::Kind pending_ = BodyLine::Kind::text;
    bool last_blank_ = true;
};

// Drops the blank lines at the top and the bottom of a page.
void page_trim(RawPage& page)
{
    while (!page.body.empty() && page.body.back().kind == BodyLine::Kind::blank)
        page.body.pop_back();
    std::size_t lead = 0;
    while (lead < page.body.size() && page.body[lead].kind == BodyLine::Kind::blank)
        ++lead;
    page.body.erase(page.body.begin(), page.body.begin() + static_cast<std::ptrdiff_t>(lead));
}

// Page n (from 0) of count as an art page; the source must leave it empty but for the byline.
ArticlePage art_page_read(const std::filesystem::path& art, const RawPage& page, int n, const ArticleHead& head,
                          const FaultAt& fault, Faults& faults)
{
    if (!page.body.empty() && !(n == 0 && page.body.size() <= 2 && !head.byline.empty()))
        fault(page.first_line, "page " + std::to_string(n + 1) + " is an art page (" + art.filename().string() +
                                   ") and must be left empty here.");
    SourceText src = source_read(art.string(), SourceKind::art, faults);
    ArticlePage out;
    out.bytes = std::move(src.bytes);
    out.file = art.string();
    out.line_start = std::move(src.line_start);
    out.first_line = page.first_line;
    return out;
}

// Checks that page n (from 0) of count is full but not too full, and lays it out.
ArticlePage page_lay_out(RawPage& page, int n, int count, const std::string& title, const PageStyle& style,
                         const PageFrame& frame, const FaultAt& fault)
{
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
    ArticlePage out;
    out.bytes = render_page(style, frame, title, n + 1, count, page.body);
    out.first_line = page.first_line;
    return out;
}

// The art page that stands in for page `page` (from 1) of an article source: a.txt, 3 gives a.3.ans.
std::filesystem::path article_art_page(const std::filesystem::path& source, int page)
{
    return source.parent_path() / (source.stem().string() + "." + std::to_string(page) + ".ans");
}

}  // namespace

ArticleSource article_read(const std::string& path, const PageStyle& style, const PageFrame& frame, Faults& faults)
{
    const SourceText src = source_read(path, SourceKind::prose, faults);
    const std::vector<std::string> lines = lines_split(src.bytes);
    const FaultAt fault = [&](int line, std::string message) { faults.push_back({path, line, std::move(message)}); };

    const ArticleHead head = head_read(lines, fault);
    BodyReader body(static_cast<int>(head.blank) + 1, head.byline);
    for (std::size_t i = head.blank + 1; i < lines.size(); ++i)
        body.read(lines[i], static_cast<int>(i) + 1, fault);
    std::vector<RawPage> pages = body.finish();

    ArticleSource article;
    article.title = head.title;
    const int count = static_cast<int>(pages.size());
    for (int n = 0; n < count; ++n) {
        RawPage& page = pages[static_cast<std::size_t>(n)];
        page_trim(page);
        const std::filesystem::path art = article_art_page(path, n + 1);
        if (std::filesystem::exists(art)) {
            article.pages.push_back(art_page_read(art, page, n, head, fault, faults));
        } else {
            article.pages.push_back(page_lay_out(page, n, count, article.title, style, frame, fault));
            article.pages.back().file = path;
        }
    }
    return article;
}
