// qpc: compiles the issue's content sources into one C++ unit, checks them, shows them.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/output_encoder.h"
#include "content/issue.h"
#include "tools/qpc/issue_encode.h"
#include "tools/qpc/issue_source.h"
#include "tools/qpc/unit_writer.h"

namespace {

int usage()
{
    std::fputs("usage: qpc build [--verbose] content/issue.txt OUT.cpp\n"
               "       qpc check PATH...   (a content folder, its issue.txt, or one folder in it)\n"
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

// A C++ name for a section's tables: its folder with '-' as '_'.
std::string symbol_of(const std::string& folder)
{
    std::string s = "s_" + folder;
    for (char& c : s)
        if (c == '-')
            c = '_';
    return s;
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

// Writes a section's tables; returns the address its catalogue entry points at.
std::string section_lines(UnitWriter& u, const SectionSource& section)
{
    const std::string name = symbol_of(section.line.folder);
    if (const auto* paged = std::get_if<PagedSource>(&section.content)) {
        const std::string menu = u.bytes(name + "_menu", paged->menu.bytes);
        std::string table = "static const Article " + name + "_articles[] = {\n";
        for (std::size_t i = 0; i < paged->articles.size(); ++i)
            table += "    " + article_lines(u, name + "_" + std::string(1, static_cast<char>('a' + i)), paged->articles[i]) +
                     ",\n";
        u.line(table + "};");
        u.line("static const PagedSection " + name + " = {" + UnitWriter::screen(menu) + ", " + name + "_articles, " +
               std::to_string(paged->articles.size()) + "};");
    } else if (const auto* direct = std::get_if<ArticleSource>(&section.content)) {
        u.line("static const DirectArticle " + name + " = {" + article_lines(u, name + "_a", *direct) + "};");
    } else {
        const AdsSource& ads = std::get<AdsSource>(section.content);
        const std::string menu = u.bytes(name + "_menu", ads.menu.bytes);
        std::string table = "static const Screen " + name + "_ads[] = {\n";
        for (std::size_t i = 0; i < ads.ads.size(); ++i)
            table += "    " + UnitWriter::screen(u.bytes(name + "_ad_" + ad_keys[i], ads.ads[i].bytes)) + ",\n";
        u.line(table + "};");
        u.line("static const AdSection " + name + " = {" + UnitWriter::screen(menu) + ", " + name + "_ads, " +
               std::to_string(ads.ads.size()) + "};");
    }
    return "&" + name;
}

// The table of screen sizes, beside the unit: OUT.cpp's folder/screen-sizes.txt.
bool sizes_save(const std::string& out, const std::string& table)
{
    const std::filesystem::path path = std::filesystem::path(out).parent_path() / "screen-sizes.txt";
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << table;
    file.close();
    if (!file) {
        std::fprintf(stderr, "qpc: cannot write %s\n", path.string().c_str());
        return false;
    }
    return true;
}

int build(const std::string& manifest_path, const std::string& out, bool verbose)
{
    Faults faults;
    IssueSource issue = issue_read(manifest_path, faults);
    if (!report(faults))
        return 1;
    const std::vector<EncodedSize> sizes = issue_encode(issue, faults);
    if (!report(faults))
        return 1;
    const std::string table = encode_report(sizes);
    if (verbose)
        std::fputs(table.c_str(), stdout);
    if (!sizes_save(out, table))
        return 1;
    UnitWriter u(manifest_path);
    const FrontSource& front = issue.front;
    const std::string page_one = u.bytes("page_one", front.page_one.bytes);
    const std::string intro_1 = u.bytes("intro_1", front.intro_1.bytes);
    const std::string intro_2 = u.bytes("intro_2", front.intro_2.bytes);
    const std::string welcome = u.bytes("welcome_help", front.welcome_help);
    const std::string reading = u.bytes("reading_help", front.reading_help);
    std::string entries = "static const CatalogueEntry sections[] = {\n";
    for (const SectionSource& section : issue.sections) {
        const std::string address = section_lines(u, section);
        entries += "    {'" + std::string(1, section.line.key) + "', " + cpp_string_literal(section.line.label) + ", " +
                   cpp_string_literal(section.line.folder) + ", " + address + "},\n";
    }
    u.line(entries + "};");
    const ClosingSource& closing = issue.closing;
    const std::string goodbye_1 = u.bytes("goodbye_1", closing.goodbye_1.bytes);
    const std::string goodbye_2 = u.bytes("goodbye_2", closing.goodbye_2.bytes);
    const std::string verse = u.bytes("verse", closing.verse.bytes);
    const std::string date = u.bytes("issue_date", issue.manifest.frame.date);
    u.line("extern const Catalogue catalogue;");
    u.line("const Catalogue catalogue = {\n    {" + UnitWriter::screen(intro_1) + ", " + UnitWriter::screen(intro_2) +
           "},\n    " + UnitWriter::screen(page_one) + ",\n    {" + welcome + ", sizeof " + welcome + " - 1},\n    {" +
           reading + ", sizeof " + reading + " - 1},\n    sections,\n    {" + UnitWriter::screen(goodbye_1) + ", " +
           UnitWriter::screen(goodbye_2) + "},\n    " + UnitWriter::screen(verse) + ",\n    {" + date + ", sizeof " + date +
           " - 1},\n};");
    if (!u.save(out)) {
        std::fprintf(stderr, "qpc: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}

// Prints a screen as a UTF-8 terminal shows it, line breaks as CR LF.
void print_screen(const std::string& bytes)
{
    std::string sent, out;
    output_screen(bytes, sent);
    output_encode(sent, Charset::utf8, out);
    std::fwrite(out.data(), 1, out.size(), stdout);
}

// An article source's page, laid out with its section's style and the manifest's frame.
int show(const std::string& file, int page)
{
    Faults faults;
    if (!std::filesystem::is_regular_file(file)) {
        std::fprintf(stderr, "%s cannot be read\n", file.c_str());
        return 1;
    }
    const std::filesystem::path p = std::filesystem::absolute(file);
    std::string bytes;
    if (p.extension() == ".txt") {
        const std::filesystem::path folder = p.parent_path();
        const Manifest manifest = manifest_read((folder.parent_path() / manifest_name).string(), faults);
        std::string label;
        for (const SectionLine& line : manifest.sections)
            if (line.folder == folder.filename().string())
                label = line.label;
        const PageStyle style = style_read((folder / "style.txt").string(), label, faults);
        const ArticleSource a = article_read(file, style, manifest.frame, faults);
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
    if (cmd == "build" && args.size() == 3)
        return build(args[1], args[2], false);
    if (cmd == "build" && args.size() == 4 && args[1] == "--verbose")
        return build(args[2], args[3], true);
    if (cmd == "check" && args.size() >= 2) {
        Faults faults;
        for (std::size_t i = 1; i < args.size(); ++i)
            content_check(args[i], faults);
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
