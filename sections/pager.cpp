#include "sections/pager.h"

#include "console/console.h"
#include "content/reader_constants.h"

namespace {

// The letter a cursor or page key stands for in the pager; 0 for the others.
char pager_letter(std::uint8_t scan)
{
    switch (scan) {
    case SCAN_PGDN: case SCAN_DOWN: case SCAN_RIGHT: return 'D';
    case SCAN_PGUP: case SCAN_UP: case SCAN_LEFT: return 'U';
    case SCAN_HOME: return 'B';
    case SCAN_END: return 'L';
    default: return 0;
    }
}

// Writes the prompt and returns the next page index, or -1 (page_count also ends).
int page_prompt(int current, int page_count)
{
    show_text(pager_prompt);
    for (;;) {
        Key key = wait_key();
        if (key == KEY_EXTENDED)
            key = static_cast<Key>(pager_letter(static_cast<std::uint8_t>(get_key())));
        else if (key == ' ')
            key = 'D';
        switch (key) {
        case KEY_ESC:
            return -1;
        case 'B': case 'b':
            return 0;
        case 'D': case 'd':
            return current + 1;
        case 'L': case 'l':
            return page_count - 1;
        case 'U': case 'u':
            return current > 0 ? current - 1 : 0;
        default:
            break;  // ignored: nothing written, the prompt stays
        }
    }
}

}  // namespace

void read_article(const Article& article, ReadingEvents& reading)
{
    int current = 0;
    reading.article(article);
    show_screen(article.pages[0]);
    for (;;) {
        reading.page(current);
        current = page_prompt(current, article.page_count);
        if (current < 0 || current >= article.page_count)
            return reading.article_left();
        show_screen(article.pages[current]);
    }
}
