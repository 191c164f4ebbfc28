#pragma once
// Small helpers for the line-based sources: style.txt, issue.txt and the articles.

#include <string>
#include <string_view>
#include <vector>

// Without the spaces at either end.
std::string trim(std::string_view s);

// The lines of a text without their LFs; a last line without LF counts too.
std::vector<std::string> lines_split(const std::string& bytes);

// The first `words` space-separated words, then the rest of the text, trimmed, if any.
std::vector<std::string> words_split(std::string_view text, std::size_t words);
