#include "tools/look/screen_sauce.h"

#include <array>
#include <cstring>

#include "console/ansi_display.h"
#include "console/output_encoder.h"
#include "console/screen_grid.h"
#include "content/issue.h"
#include "content/reader_constants.h"
#include "content/screen_name.h"

namespace {

constexpr std::string_view staff = "The Quillpost staff";
constexpr std::string_view group = "Quillpost Magazine";

std::string trimmed(std::string_view s)
{
    const std::size_t from = s.find_first_not_of(' ');
    if (from == std::string_view::npos)
        return {};
    return std::string(s.substr(from, s.find_last_not_of(' ') - from + 1));
}

// The text of a screen's rows as a display shows them.
std::vector<std::string> screen_rows_of(std::string_view sent)
{
    ScreenGrid grid;
    AnsiDisplay display(grid);
    display.feed(sent);
    std::vector<std::string> rows;
    std::array<char, screen_columns> scratch{};
    for (int row = 1; row <= screen_rows; ++row)
        rows.emplace_back(grid.row_text(row, scratch));
    return rows;
}

// A help text's rows of help_columns.
std::vector<std::string> help_rows_of(std::string_view text)
{
    std::vector<std::string> rows;
    for (int row = 0; row < help_rows; ++row)
        rows.emplace_back(text.substr(static_cast<std::size_t>(row * help_columns), static_cast<std::size_t>(help_columns)));
    return rows;
}

// A help text as a file: each row placed by the cursor, so that a viewer of any width shows its 49 x 15.
std::string help_bytes(const std::vector<std::string>& rows)
{
    std::string out = "\x1b[0;" + std::to_string(30 + pc_colour(help_foreground)) + ";" +
                      std::to_string(40 + pc_colour(help_background)) + "m";
    for (std::size_t row = 0; row < rows.size(); ++row)
        out += "\x1b[" + std::to_string(row + 1) + ";1H" + rows[row];
    out += "\x1b[0m";
    return out;
}

// "editors/a/3" -> 3: the number after the last '/'.
int trailing_number(const std::string& name)
{
    return std::atoi(name.c_str() + name.find_last_of('/') + 1);
}

// Which of a pair of screens (the intro's, the goodbye's) a name is, counted from 1, or 0.
int screen_of_pair(const std::string& name, const std::string_view (&pair)[2])
{
    return name == pair[0] ? 1 : name == pair[1] ? 2 : 0;
}

const CatalogueEntry* entry_of(const std::string& folder)
{
    for (const CatalogueEntry& e : catalogue.sections)
        if (folder == e.folder)
            return &e;
    return nullptr;
}

// The article a name such as "editors/a/3" or "news/2" points into, or nullptr.
const Article* article_of(const std::string& name)
{
    const CatalogueEntry* entry = entry_of(name.substr(0, name.find('/')));
    if (!entry)
        return nullptr;
    if (const auto* direct = std::get_if<const DirectArticle*>(&entry->section))
        return &(*direct)->article;
    if (const auto* paged = std::get_if<const PagedSection*>(&entry->section)) {
        const std::size_t slash = name.find('/');
        const int index = name[slash + 1] - 'a';
        if (index >= 0 && index < (*paged)->article_count)
            return &(*paged)->articles[index];
    }
    return nullptr;
}

// An ad's board as the ads menu names it after "<X>", else the section and the letter.
std::string ad_title(const std::vector<std::string>& menu_rows, const std::string& label, char letter)
{
    const std::string key = std::string("<") + letter + ">";
    for (const std::string& row : menu_rows) {
        const std::size_t at = row.find(key);
        if (at == std::string::npos)
            continue;
        std::string rest = row.substr(at + key.size());
        rest = rest.substr(0, rest.find("  ", rest.find_first_not_of(' ')));
        rest = rest.substr(0, rest.find('\xFA'));  // the dots that lead to the board's line
        rest = trimmed(rest);
        if (!rest.empty())
            return sauce_title(rest, "");
    }
    return sauce_title(label, std::string(", ad ") + letter);
}

std::string article_author(const Article& a)
{
    const std::string page_one = [&] {
        std::string sent;
        output_screen(a.pages[0].view(), sent);
        return sent;
    }();
    const std::string author = sauce_byline_author(screen_rows_of(page_one));
    return author.empty() ? std::string(staff) : author;
}

}  // namespace

std::string sauce_date_of(std::string_view issue_date)
{
    static constexpr std::array<std::string_view, 12> months = {"January", "February", "March",     "April",
                                                                "May",     "June",     "July",      "August",
                                                                "September", "October", "November", "December"};
    for (std::size_t m = 0; m < months.size(); ++m) {
        const std::size_t at = issue_date.find(months[m]);
        if (at == std::string_view::npos)
            continue;
        const std::string_view year = issue_date.substr(at + months[m].size());
        if (year.size() >= 5 && year[0] == ' ' && year.substr(1, 4).find_first_not_of("0123456789") == std::string_view::npos) {
            const char month[3] = {static_cast<char>('0' + (m + 1) / 10), static_cast<char>('0' + (m + 1) % 10), '\0'};
            return std::string(year.substr(1, 4)) + month + "01";
        }
    }
    return {};
}

std::string sauce_artist(const std::vector<std::string>& rows)
{
    for (const std::string& row : rows) {
        const std::size_t at = row.find("art: ");
        if (at == std::string::npos || (at > 0 && row[at - 1] != ' '))
            continue;
        std::string name = row.substr(at + 5);
        name = trimmed(name.substr(0, name.find("  ")));
        if (!name.empty())
            return name.substr(0, sauce_author_width);
    }
    return {};
}

std::string sauce_byline_author(const std::vector<std::string>& rows)
{
    for (const std::string& line : rows) {
        const std::string row = trimmed(line);
        std::size_t at = row.starts_with("by ") ? 0 : std::string::npos;
        for (const char* lead : {"compiled by ", "set by ", "sorted by ", "edited by "})
            if (at == std::string::npos && row.starts_with(lead))
                at = std::strlen(lead) - 3;
        if (at == std::string::npos)
            continue;
        std::string name = row.substr(at + 3);
        name = trimmed(name.substr(0, name.find_first_of("(,;")));
        if (name.size() > sauce_author_width && name.find(" and ") != std::string::npos)
            name = name.substr(0, name.find(" and "));
        return name.substr(0, sauce_author_width);
    }
    return {};
}

std::string sauce_title(std::string_view title, std::string_view suffix)
{
    std::string_view head = title.substr(0, title.find(':'));
    const std::size_t room = sauce_title_width - std::min(suffix.size(), sauce_title_width);
    if (head.size() > room) {
        head = head.substr(0, room);
        const std::size_t space = head.find_last_of(' ');
        if (space != std::string_view::npos && space > 0)
            head = head.substr(0, space);
    }
    std::string out = trimmed(head);
    while (!out.empty() && (out.back() == ',' || out.back() == ';' || out.back() == '-'))
        out.pop_back();
    return trimmed(out) + std::string(suffix);
}

std::vector<SauceScreen> sauce_screens()
{
    const std::string date = sauce_date_of(catalogue.date);
    std::vector<std::string> ads_menu_rows;
    std::vector<SauceScreen> out;
    for (const StoredScreen& s : stored_screens()) {
        SauceScreen f{s.name, {}, {}};
        f.info.group = group;
        f.info.date = date;
        std::vector<std::string> rows;
        if (s.kind == StoredScreen::Kind::help_text) {
            rows = help_rows_of(s.bytes);
            f.bytes = help_bytes(rows);
            f.info.columns = help_columns;
            f.info.rows = help_rows;
        } else {
            output_screen(s.bytes, f.bytes);
            rows = screen_rows_of(f.bytes);
        }

        const std::size_t slash = s.name.find('/');
        const std::string folder = slash == std::string::npos ? std::string() : s.name.substr(0, slash);
        const CatalogueEntry* entry = entry_of(folder);
        const Article* article = s.kind == StoredScreen::Kind::article_page ? article_of(s.name) : nullptr;
        const bool menu = entry && s.name == screen_name_menu(folder);
        if (s.name == screen_name_page_one)
            f.info.title = "Page One";
        else if (s.name == screen_name_welcome_help)
            f.info.title = "Help box, page one";
        else if (s.name == screen_name_reading_help)
            f.info.title = "Help box, reading";
        else if (s.name == screen_name_verse)
            f.info.title = "Closing verse";
        else if (const int intro = screen_of_pair(s.name, screen_name_intro))
            f.info.title = "Intro, screen " + std::to_string(intro);
        else if (const int goodbye = screen_of_pair(s.name, screen_name_goodbye))
            f.info.title = "Goodbye, screen " + std::to_string(goodbye);
        else if (article)
            f.info.title = sauce_title(article->title, ", page " + std::to_string(trailing_number(s.name)));
        else if (menu)
            f.info.title = sauce_title(entry->label, "");
        else if (entry)
            f.info.title = ad_title(ads_menu_rows, entry->label, static_cast<char>(s.name[slash + 1] - 'a' + 'A'));
        else
            f.info.title = sauce_title(s.name, "");
        if (menu && std::holds_alternative<const AdSection*>(entry->section))
            ads_menu_rows = rows;

        f.info.author = sauce_artist(rows);
        if (f.info.author.empty())
            f.info.author = article ? article_author(*article) : std::string(staff);
        out.push_back(std::move(f));
    }
    return out;
}
