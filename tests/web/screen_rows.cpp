// Prints the 25 rows that a display shows for each named stored screen, as UTF-8
// with trailing blanks cut, worked out by the console's own display interpreter:
// what the browser test expects to read back from the page.

#include <array>
#include <cstdio>
#include <string>

#include "console/ansi_display.h"
#include "console/cp437.h"
#include "console/output_encoder.h"
#include "content/screen_index.h"

int main(int argc, char** argv)
{
    const auto screens = stored_screens();
    for (int i = 1; i < argc; ++i) {
        const StoredScreen* found = nullptr;
        for (const StoredScreen& s : screens)
            if (s.name == argv[i])
                found = &s;
        if (found == nullptr) {
            std::fprintf(stderr, "screen_rows: no stored screen is called %s\n", argv[i]);
            return 1;
        }
        ScreenGrid grid;
        AnsiDisplay display(grid, WrapMode::deferred);
        std::string sent;
        output_crlf(found->bytes, sent);
        display.feed(sent);
        for (int row = 1; row <= screen_rows; ++row) {
            std::string line;
            for (int column = 1; column <= screen_columns; ++column)
                utf8_append(line, cp437_glyph(grid.at(column, row).ch));
            while (!line.empty() && line.back() == ' ')
                line.pop_back();
            std::printf("%s\n", line.c_str());
        }
    }
    return 0;
}
