// The source tree's own rules: includes point down the layers, every file says its job on its
// first line, and the README's layout table names every folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path root = QUILLPOST_SOURCE_DIR;

// The folders a source file's includes may reach, by the file's own top folder.
const std::map<std::string, std::set<std::string>> may_include = {
    {"content", {"content"}},
    {"console", {"console", "content"}},
    {"door", {"door", "console", "content"}},
    {"sections", {"sections", "console", "content"}},
    {"reader", {"reader", "sections", "door", "console", "content"}},
    {"tools", {"tools", "console", "content"}},
};

// The folders that hold the program's own files, and how a file's name ends to be a source.
const std::vector<std::string> source_folders = {"bench", "cmake", "console", "content", "door", "reader",
                                                 "sections", "tests", "tools", "web"};
const std::vector<std::string> source_endings = {".cpp", ".h", ".c", ".sh", ".mjs", ".js", ".css", ".cmake",
                                                 ".in", "CMakeLists.txt"};

std::string under_root(const fs::path& p)
{
    return p.lexically_relative(root).generic_string();
}

// Every source file, by its path under the root.
std::vector<std::string> source_files()
{
    std::vector<std::string> out = {"CMakeLists.txt"};
    for (const std::string& folder : source_folders) {
        auto it = fs::recursive_directory_iterator(root / folder);
        for (const fs::directory_entry& e : it) {
            if (e.is_directory() && e.path().filename() == "node_modules") {
                it.disable_recursion_pending();
                continue;
            }
            if (!e.is_regular_file())
                continue;
            const std::string name = e.path().filename().string();
            for (const std::string& end : source_endings)
                if (name.ends_with(end)) {
                    out.push_back(under_root(e.path()));
                    break;
                }
        }
    }
    return out;
}

std::vector<std::string> first_lines(const std::string& file, std::size_t n)
{
    std::ifstream in(root / file);
    std::vector<std::string> lines;
    std::string line;
    while (lines.size() < n && std::getline(in, line))
        lines.push_back(line);
    lines.resize(n);
    return lines;
}

// Whether a line is a comment of the file's language that says something.
bool says_a_job(const std::string& line, const std::string& file)
{
    static const std::regex slashes(R"(^(//|/\*) *\S.*)");
    static const std::regex hash(R"(^# *\S.*)");
    // A template (NAME.in) is written in the language of the file it makes.
    const std::string made = file.ends_with(".in") ? file.substr(0, file.size() - 3) : file;
    const bool slash_language = made.ends_with(".cpp") || made.ends_with(".h") || made.ends_with(".c") ||
                                made.ends_with(".js") || made.ends_with(".mjs") || made.ends_with(".css");
    return std::regex_match(line, slash_language ? slashes : hash);
}

// The line that says a file's job, or "" when it has none. A header says it under
// `#pragma once`, a script under its `#!` line, and a source file that begins by
// including its own header goes by the header's line.
std::string job_line(const std::string& file)
{
    const std::vector<std::string> lines = first_lines(file, 2);
    const bool after_first = lines[0] == "#pragma once" || lines[0].rfind("#!", 0) == 0;
    const std::string& line = after_first ? lines[1] : lines[0];
    if (says_a_job(line, file))
        return line;
    const std::string stem = file.substr(0, file.rfind('.'));
    if (lines[0] == "#include \"" + stem + ".h\"" && fs::exists(root / (stem + ".h")))
        return job_line(stem + ".h");
    return "";
}

}  // namespace

TEST(Layout, IncludesPointDownTheLayers)
{
    static const std::regex include(R"(^\s*#\s*include\s*"([^"/]+)/[^"]*")");
    for (const std::string& file : source_files()) {
        const auto rule = may_include.find(file.substr(0, file.find('/')));
        if (rule == may_include.end())
            continue;  // tests, bench and scripts may reach anything
        std::ifstream in(root / file);
        std::string line;
        for (int n = 1; std::getline(in, line); ++n) {
            std::smatch m;
            if (!std::regex_search(line, m, include) || rule->second.count(m[1]))
                continue;
            const std::string target = line.substr(line.find('"') + 1, line.rfind('"') - line.find('"') - 1);
            ADD_FAILURE() << file << ":" << n << ": " << rule->first << "/ may not include " << target
                          << " (a layer above it or beside it)";
        }
    }
}

TEST(Layout, EveryFileSaysItsJobOnItsFirstLine)
{
    const std::vector<std::string> files = source_files();
    EXPECT_GT(files.size(), 100u);
    for (const std::string& file : files)
        EXPECT_NE(job_line(file), "") << file << " does not begin with a line that says its job";
}

TEST(Layout, TheReadmesTableNamesEveryFolderOnce)
{
    std::ifstream in(root / "README.md");
    std::string line;
    bool in_layout = false, previous_was_row = false;
    int tables = 0, row = 0;
    std::map<std::string, int> rows_of;
    static const std::regex folder_row(R"(^\| `([a-z]+)/` \| (\S[^|]*\S) \|$)");
    while (std::getline(in, line)) {
        if (line.rfind("## ", 0) == 0) {
            in_layout = line == "## Layout";
            continue;
        }
        if (!in_layout)
            continue;
        const bool is_row = line.rfind("|", 0) == 0;
        if (is_row && !previous_was_row)
            ++tables;
        previous_was_row = is_row;
        if (!is_row)
            continue;
        if (++row <= 2)
            continue;  // the head and its rule
        std::smatch m;
        if (std::regex_match(line, m, folder_row))
            ++rows_of[m[1]];
        else
            ADD_FAILURE() << "a layout row that is not | `folder/` | what it holds |: " << line;
    }
    EXPECT_EQ(tables, 1) << "the layout table is broken into " << tables << " pieces";

    std::set<std::string> folders;
    for (const fs::directory_entry& e : fs::directory_iterator(root))
        if (e.is_directory() && e.path().filename().string()[0] != '.' && e.path().filename() != "build")
            folders.insert(e.path().filename().string());
    for (const std::string& f : folders)
        EXPECT_EQ(rows_of[f], 1) << "the README's layout gives " << f << "/ " << rows_of[f] << " rows";
    for (const auto& [f, count] : rows_of)
        EXPECT_TRUE(folders.count(f)) << "the README's layout names " << f << "/, which is not there";
}
