#include "tools/qpc/source_text.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "console/cp437.h"

int source_line_of(const std::vector<std::size_t>& line_start, std::size_t offset)
{
    return static_cast<int>(std::upper_bound(line_start.begin(), line_start.end(), offset) - line_start.begin());
}

bool source_allowed_symbol(unsigned char byte)
{
    switch (byte) {
    case 0x03: case 0x04: case 0x05: case 0x06: case 0x12: case 0x15: case 0x18: case 0x19:
        return true;
    default:
        return false;
    }
}

namespace {

std::string describe(char32_t c)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
    std::string s = buf;
    if (c >= 0x20 && c != 0x7F) {
        s += " '";
        utf8_append(s, c);
        s += "'";
    }
    return s;
}

}  // namespace

SourceText source_decode(const std::string& file, const std::string& utf8, SourceKind kind, Faults& faults)
{
    SourceText out;
    out.line_start.push_back(0);
    int line = 1;
    auto fault = [&](std::string message) { faults.push_back({file, line, std::move(message)}); };

    for (std::size_t i = 0; i < utf8.size();) {
        const Utf8Char next = utf8_next(std::string_view(utf8).substr(i));
        if (next.length == 0) {
            fault("the file is not valid UTF-8 here.");
            ++i;
            continue;
        }
        i += next.length;
        const char32_t c = next.code;

        if (c == '\n') {
            out.bytes += '\n';
            out.line_start.push_back(out.bytes.size());
            ++line;
            continue;
        }
        if (c == 0) {
            fault("a NUL byte is not allowed in a screen.");
            continue;
        }
        if (c == '\r') {
            fault("a CR is not allowed: line breaks are a single LF.");
            continue;
        }
        if (c == 0x1B) {
            if (kind == SourceKind::art)
                out.bytes += '\x1b';
            else
                fault("an ESC byte is not allowed in an article source; use an art page for colour.");
            continue;
        }
        if (c == '\t') {
            fault("a tab is not allowed: use spaces.");
            continue;
        }
        if (c < 0x20 || c == 0x7F) {
            fault("the control character " + describe(c) + " is outside the screen format.");
            continue;
        }
        const int b = cp437_from_unicode(c);
        if (b < 0) {
            fault("the character " + describe(c) + " does not exist in code page 437.");
            continue;
        }
        const auto byte = static_cast<unsigned char>(b);
        if (byte < 0x20 || byte == 0x7F) {
            if (!source_allowed_symbol(byte)) {
                fault("the character " + describe(c) + " would be the control byte " + std::to_string(byte) +
                      ", which the screen format does not allow.");
                continue;
            }
            if (kind == SourceKind::prose) {
                fault("the symbol " + describe(c) + " is for art screens only.");
                continue;
            }
        }
        out.bytes += static_cast<char>(byte);
    }
    return out;
}

SourceText source_read(const std::string& path, SourceKind kind, Faults& faults)
{
    const auto unread = [&](std::string why) {
        faults.push_back({path, 0, std::move(why)});
        SourceText empty;
        empty.line_start.push_back(0);
        return empty;
    };
    // Asked before opening: a FIFO would wait for a writer, and a device such as /dev/zero never ends.
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (!error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        return unread("the file is not a regular file (a folder, a FIFO or a device): a source is a file.");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return unread("the file cannot be read.");
    std::string text(source_max_bytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > source_max_bytes)
        return unread("the file is larger than 1 MiB, which no screen or article is.");
    return source_decode(path, text, kind, faults);
}
