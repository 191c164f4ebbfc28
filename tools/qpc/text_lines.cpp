/*
 * Cuts text into lines and words by plain scanning, where only LF ends a line and only the space
 * character separates words.
 */
#include "tools/qpc/text_lines.h"

#include <algorithm>

std::string trim(std::string_view s)
{
    // Text that is empty or all spaces has no first character to keep and gives an empty string.
    const auto b = s.find_first_not_of(' ');
    if (b == std::string_view::npos)
        return {};
    const auto e = s.find_last_not_of(' ');
    return std::string(s.substr(b, e - b + 1));
}

std::vector<std::string> lines_split(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::string cur;
    for (char c : bytes) {
        if (c == '\n') {
            lines.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // "a\n" gives one line, not a second empty one, while blank lines in between are kept.
    if (!cur.empty())
        lines.push_back(cur);
    return lines;
}

std::vector<std::string> words_split(std::string_view text, std::size_t words)
{
    std::vector<std::string> out;
    std::size_t at = 0;
    while (out.size() < words) {
        at = text.find_first_not_of(' ', at);
        if (at == std::string_view::npos)
            return out;
        // The last word has no space after it, so npos is cut down to the text's length. For "a  b
        // c d" and two words, the result is "a", "b" and "c d".
        const auto end = std::min(text.find(' ', at), text.size());
        out.emplace_back(text.substr(at, end - at));
        at = end;
    }
    std::string rest = trim(text.substr(std::min(at, text.size())));
    if (!rest.empty())
        out.push_back(std::move(rest));
    return out;
}
