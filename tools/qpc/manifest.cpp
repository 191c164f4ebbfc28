#include "tools/qpc/manifest.h"

#include <filesystem>
#include <set>

#include "tools/qpc/page_layout.h"
#include "tools/qpc/source_text.h"
#include "tools/qpc/text_lines.h"

namespace fs = std::filesystem;

namespace {

std::string footer_too_long()
{
    return "a footer is at most " + std::to_string(max_footer) + " characters, so that the rule shows on both sides.";
}

bool folder_name_valid(const std::string& name)
{
    if (name.empty() || name[0] < 'a' || name[0] > 'z')
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
            return false;
    return true;
}

// "E paged editors Editors' Corner": key, kind, folder, then the label to the end of the line.
bool section_parse(const std::string& value, SectionLine& out, std::string& why)
{
    const std::vector<std::string> words = words_split(value, 3);
    if (words.size() < 4) {
        why = "a section line reads 'section: KEY KIND FOLDER LABEL', such as 'section: E paged editors Editors' Corner'.";
        return false;
    }
    const std::string& key = words[0];
    if (key.size() != 1 || key[0] < 'A' || key[0] > 'Z') {
        why = "a section's key is one capital letter, not '" + key + "'.";
        return false;
    }
    if (key == "I" || key == "Q") {
        why = "page one keeps " + key + " for leaving the reader; choose another key.";
        return false;
    }
    out.key = key[0];
    if (words[1] == "paged")
        out.kind = SectionKind::paged;
    else if (words[1] == "direct")
        out.kind = SectionKind::direct;
    else if (words[1] == "ads")
        out.kind = SectionKind::ads;
    else {
        why = "a section's kind is paged, direct or ads, not '" + words[1] + "'.";
        return false;
    }
    out.folder = words[2];
    if (!folder_name_valid(out.folder) || out.folder == front_folder || out.folder == closing_folder) {
        why = "'" + out.folder + "' cannot name a section's folder: use small letters, digits and '-', "
              "and neither front nor closing.";
        return false;
    }
    out.label = words[3];
    return true;
}

}  // namespace

Manifest manifest_read(const std::string& path, Faults& faults)
{
    Manifest m;
    m.path = path;
    m.root = fs::path(path).parent_path().string();
    if (m.root.empty())
        m.root = ".";
    if (!fs::is_regular_file(path)) {
        faults.push_back({path, 0, "the manifest cannot be read."});
        return m;
    }
    const SourceText src = source_read(path, SourceKind::prose, faults);
    auto fault = [&](int line, std::string message) { faults.push_back({path, line, std::move(message)}); };

    std::string footer, footer_continues, footer_ends;
    int masthead_line = 0, date_line = 0, footer_line = 0;
    std::set<char> keys;
    std::set<std::string> folders;
    const std::vector<std::string> lines = lines_split(src.bytes);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int line_no = static_cast<int>(i) + 1;
        const std::string line = trim(lines[i]);
        if (line.empty() || line[0] == '#')
            continue;
        const auto colon = line.find(':');
        if (colon == std::string::npos) {
            fault(line_no, "a manifest line must read 'name: value'.");
            continue;
        }
        const std::string name = trim(line.substr(0, colon));
        const std::string value = trim(line.substr(colon + 1));
        if (value.empty()) {
            fault(line_no, "'" + name + ":' needs a value.");
            continue;
        }
        if (name == "masthead") {
            m.frame.masthead = value;
            masthead_line = line_no;
        } else if (name == "date") {
            m.frame.date = value;
            date_line = line_no;
        } else if (name == "footer") {
            footer = value;
            footer_line = line_no;
        } else if (name == "footer-continues" || name == "footer-ends") {
            if (value.size() > max_footer)
                fault(line_no, footer_too_long());
            (name == "footer-ends" ? footer_ends : footer_continues) = value;
        } else if (name == "section") {
            SectionLine s;
            std::string why;
            if (!section_parse(value, s, why)) {
                fault(line_no, why);
                continue;
            }
            s.line = line_no;
            if (!keys.insert(s.key).second)
                fault(line_no, std::string("the key ") + s.key + " already opens another section.");
            if (!folders.insert(s.folder).second)
                fault(line_no, "the folder " + s.folder + " is already another section.");
            if (!fs::is_directory(fs::path(m.root) / s.folder))
                fault(line_no, "the folder " + s.folder + "/ is missing beside the manifest.");
            m.sections.push_back(std::move(s));
        } else {
            fault(line_no, "the manifest has no line called '" + name + "'.");
        }
    }
    if (masthead_line == 0)
        fault(1, "the manifest must give the masthead ('masthead: ...').");
    if (date_line == 0)
        fault(1, "the manifest must give the date ('date: ...').");
    if (footer_line == 0)
        fault(1, "the manifest must give the footer ('footer: ...').");
    else if (footer.size() > max_footer)
        fault(footer_line, footer_too_long());
    if (m.frame.masthead.size() + m.frame.date.size() + 4 > screen_columns)
        fault(masthead_line, "the masthead and the date leave no room for the section's name on row 1.");
    m.frame.footer_continues = footer_continues.empty() ? footer : footer_continues;
    m.frame.footer_ends = footer_ends.empty() ? footer : footer_ends;
    if (m.sections.empty())
        fault(static_cast<int>(lines.size()), "the manifest names no section ('section: KEY KIND FOLDER LABEL').");

    // Every folder beside the manifest must be one it names.
    std::set<std::string> present;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(m.root, error))
        if (entry.is_directory() && entry.path().filename().string()[0] != '.')
            present.insert(entry.path().filename().string());
    for (const std::string& name : present)
        if (name != front_folder && name != closing_folder && !folders.count(name))
            fault(static_cast<int>(lines.size()) + 1,
                  "the folder " + name + "/ is not named here: add a 'section:' line for it, or remove it.");
    for (const char* fixed : {front_folder, closing_folder})
        if (!fs::is_directory(fs::path(m.root) / fixed))
            fault(1, std::string("the folder ") + fixed + "/ is missing beside the manifest.");
    return m;
}
