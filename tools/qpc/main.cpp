// qpc: compiles the content sources into C++ units, checks them, shows them.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "console/output_encoder.h"
#include "content/issue.h"
#include "tools/qpc/issue_source.h"
#include "tools/qpc/unit_writer.h"

namespace {

// The reader's own fixed texts, stored with page one.
constexpr const char* fixed_brief_switch = "/0";
constexpr const char* fixed_attribute_reset = "\x1b[0;m";
constexpr const char* fixed_pager_prompt =
    "\n   <D>Pgdown  <U>PgUp  <B>Begin  <L>Last Page   <ESC>Quit this article";

int usage()
{
    std::fputs("usage: qpc paged|direct|ads FOLDER SYMBOL OUT.cpp\n"
               "       qpc front|closing FOLDER OUT.cpp\n"
               "       qpc check FOLDER...\n"
               "       qpc show FILE [PAGE]\n",
               stderr);
    return 2;
}

bool report(const Faults& faults)
{
    for (const Fault& f : faults)
        std::fprintf(stderr, "%s\n", f.text().c_str());
    return faults.empty();
}

std::string article_lines(UnitWriter& u, const std::string& prefix, const ArticleSource& a)
{
    std::string pages = "static const Screen " + prefix + "_pages[] = {\n";
    for (std::size_t i = 0; i < a.pages.size(); ++i) {
        const std::string name = u.bytes(prefix + "_page_" + std::to_string(i + 1), a.pages[i].bytes);
        pages += "    " + UnitWriter::screen(name) + ",\n";
    }
    u.line(pages + "};");
    const std::string title = u.bytes(prefix + "_title", a.title);
    return "{" + title + ", " + prefix + "_pages, " + std::to_string(a.pages.size()) + "}";
}

int write_paged(const std::string& folder, const std::string& symbol, const std::string& out)
{
    Faults faults;
    const PagedSource s = paged_read(folder, faults);
    if (!report(faults))
        return 1;
    UnitWriter u(folder);
    const std::string menu = u.bytes("menu", s.menu.bytes);
    std::string table = "static const Article articles[] = {\n";
    for (std::size_t i = 0; i < s.articles.size(); ++i)
        table += "    " + article_lines(u, std::string(1, static_cast<char>('a' + i)), s.articles[i]) + ",\n";
    u.line(table + "};");
    u.line("extern const PagedSection " + symbol + ";");
    u.line("const PagedSection " + symbol + " = {" + UnitWriter::screen(menu) + ", articles, " +
           std::to_string(s.articles.size()) + "};");
    return u.save(out) ? 0 : 1;
}

int write_direct(const std::string& folder, const std::string& symbol, const std::string& out)
{
    Faults faults;
    const ArticleSource a = direct_read(folder, faults);
    if (!report(faults))
        return 1;
    UnitWriter u(folder);
    const std::string article = article_lines(u, "a", a);
    u.line("extern const DirectArticle " + symbol + ";");
    u.line("const DirectArticle " + symbol + " = {" + article + "};");
    return u.save(out) ? 0 : 1;
}

int write_ads(const std::string& folder, const std::string& symbol, const std::string& out)
{
    Faults faults;
    const AdsSource s = ads_read(folder, faults);
    if (!report(faults))
        return 1;
    UnitWriter u(folder);
    const std::string menu = u.bytes("menu", s.menu.bytes);
    std::string table = "static const Screen ads[] = {\n";
    for (std::size_t i = 0; i < s.ads.size(); ++i)
        table += "    " + UnitWriter::screen(u.bytes(std::string("ad_") + ad_keys[i], s.ads[i].bytes)) + ",\n";
    u.line(table + "};");
    u.line("extern const AdSection " + symbol + ";");
    u.line("const AdSection " + symbol + " = {" + UnitWriter::screen(menu) + ", ads, " +
           std::to_string(s.ads.size()) + "};");
    return u.save(out) ? 0 : 1;
}

int write_front(const std::string& folder, const std::string& out)
{
    Faults faults;
    const FrontSource s = front_read(folder, faults);
    if (!report(faults))
        return 1;
    UnitWriter u(folder);
    const std::string page_one = u.bytes("page_one", s.page_one.bytes);
    const std::string intro_1 = u.bytes("intro_1", s.intro_1.bytes);
    const std::string intro_2 = u.bytes("intro_2", s.intro_2.bytes);
    u.line("const Screen main_menu_screen = " + UnitWriter::screen(page_one) + ";");
    u.line("const Screen intro_screens[2] = {" + UnitWriter::screen(intro_1) + ", " + UnitWriter::screen(intro_2) + "};");
    u.line("const char welcome_help_text[help_text_size + 1] =\n    " + cpp_string_literal(s.welcome_help) + ";");
    u.line("const char reading_help_text[help_text_size + 1] =\n    " + cpp_string_literal(s.reading_help) + ";");
    u.line("const char brief_switch[] = " + cpp_string_literal(fixed_brief_switch) + ";");
    u.line("const char attribute_reset[] = " + cpp_string_literal(fixed_attribute_reset) + ";");
    u.line("const char pager_prompt[] =\n    " + cpp_string_literal(fixed_pager_prompt) + ";");
    return u.save(out) ? 0 : 1;
}

int write_closing(const std::string& folder, const std::string& out)
{
    Faults faults;
    const ClosingSource s = closing_read(folder, faults);
    if (!report(faults))
        return 1;
    UnitWriter u(folder);
    const std::string g1 = u.bytes("goodbye_1", s.goodbye_1.bytes);
    const std::string g2 = u.bytes("goodbye_2", s.goodbye_2.bytes);
    const std::string verse = u.bytes("verse", s.verse.bytes);
    u.line("const Screen goodbye_screens[2] = {" + UnitWriter::screen(g1) + ", " + UnitWriter::screen(g2) + "};");
    u.line("const Screen closing_verse = " + UnitWriter::screen(verse) + ";");
    u.line("const char closing_reset[] = " + cpp_string_literal(fixed_attribute_reset) + ";");
    return u.save(out) ? 0 : 1;
}

// Prints a screen as a UTF-8 terminal shows it, line breaks as CR LF.
void print_screen(const std::string& bytes)
{
    std::string sent, out;
    output_crlf(bytes, sent);
    sent += "\r\n";
    output_encode(sent, Charset::utf8, out);
    std::fwrite(out.data(), 1, out.size(), stdout);
}

int show(const std::string& file, int page)
{
    Faults faults;
    const std::filesystem::path p(file);
    std::string bytes;
    if (p.extension() == ".txt") {
        const PageStyle style = style_read((p.parent_path() / "style.txt").string(), faults);
        const ArticleSource a = article_read(file, style, faults);
        if (page < 1 || page > static_cast<int>(a.pages.size())) {
            std::fprintf(stderr, "%s has %zu pages\n", file.c_str(), a.pages.size());
            return 1;
        }
        bytes = a.pages[static_cast<std::size_t>(page - 1)].bytes;
    } else {
        bytes = source_read(file, SourceKind::art, faults).bytes;
    }
    print_screen(bytes);
    report(faults);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return usage();
    const std::string& cmd = args[0];
    if ((cmd == "paged" || cmd == "direct" || cmd == "ads") && args.size() == 4) {
        if (cmd == "paged") return write_paged(args[1], args[2], args[3]);
        if (cmd == "direct") return write_direct(args[1], args[2], args[3]);
        return write_ads(args[1], args[2], args[3]);
    }
    if (cmd == "front" && args.size() == 3)
        return write_front(args[1], args[2]);
    if (cmd == "closing" && args.size() == 3)
        return write_closing(args[1], args[2]);
    if (cmd == "check" && args.size() >= 2) {
        Faults faults;
        for (std::size_t i = 1; i < args.size(); ++i)
            folder_check(args[i], faults);
        if (report(faults)) {
            std::puts("no faults");
            return 0;
        }
        std::fprintf(stderr, "%zu faults\n", faults.size());
        return 1;
    }
    if (cmd == "show" && (args.size() == 2 || args.size() == 3))
        return show(args[1], args.size() == 3 ? std::atoi(args[2].c_str()) : 1);
    return usage();
}
