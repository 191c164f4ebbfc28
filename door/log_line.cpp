#include "door/log_line.h"

#include <cstdio>

#include "console/cp437.h"

namespace {

bool is_control(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

}  // namespace

std::string log_clean(std::string_view text)
{
    std::u32string chars;
    if (!utf8_decode(text, chars)) {
        chars.clear();
        for (unsigned char b : text)
            chars.push_back(b < 0x80 ? b : cp437_glyph(b));
    }
    std::string out;
    std::size_t count = 0;
    for (char32_t c : chars) {
        if (count++ == log_text_max) {
            out += "...";
            break;
        }
        if (is_control(c))
            out += '?';
        else if (c == '"')
            out += '\'';
        else
            utf8_append(out, c);
    }
    return out;
}

std::string log_timestamp(std::time_t when)
{
    std::tm local{};
    localtime_r(&when, &local);
    char buf[40];
    const long offset = local.tm_gmtoff;
    const long off_abs = offset < 0 ? -offset : offset;
    const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
    std::snprintf(buf + n, sizeof buf - n, "%c%02ld:%02ld", offset < 0 ? '-' : '+', off_abs / 3600,
                  (off_abs / 60) % 60);
    return buf;
}

std::string log_quoted(std::string_view text)
{
    std::string out = "\"";
    out += log_clean(text);
    out += '"';
    return out;
}

std::string log_line(std::string_view stamp, std::optional<int> node, std::string_view caller, std::string_view event,
                     long visit)
{
    std::string line;
    line.reserve(stamp.size() + caller.size() + event.size() + 32);
    line += stamp;
    line += " node=";
    line += node ? std::to_string(*node) : "-";
    line += " caller=";
    line += caller.empty() ? "-" : log_quoted(caller);
    line += ' ';
    line += event;
    line += " visit=";
    line += std::to_string(visit);
    line += '\n';
    return line;
}

std::string log_event_start(std::string_view transport, std::string_view charset, int columns, int rows,
                            std::string_view chosen_by, std::string_view from)
{
    std::string event = "start transport=" + std::string(transport) + " charset=" + std::string(charset) +
                        " window=" + std::to_string(columns) + "x" + std::to_string(rows);
    if (!chosen_by.empty())
        event += " chosen-by=" + std::string(chosen_by);
    if (!from.empty())
        event += " from=" + log_clean(from);
    return event;
}

std::string log_event_section(char key, std::string_view label)
{
    return std::string("section key=") + key + " label=" + log_quoted(label);
}

std::string log_event_article(std::string_view title, int pages_read, int page_count)
{
    return "article title=" + log_quoted(title) + " pages=" + std::to_string(pages_read) + "/" +
           std::to_string(page_count);
}

std::string log_event_ad(char letter)
{
    return std::string("ad letter=") + letter;
}

std::string log_event_end(std::string_view how, long minutes_on)
{
    return "end how=" + std::string(how) + " minutes=" + std::to_string(minutes_on);
}
