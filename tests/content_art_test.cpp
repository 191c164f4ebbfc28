// The art as a reader sees it: no screen scrolls under what the reader sends after it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/ansi_display.h"
#include "content/issue.h"
#include "content/reader_constants.h"
#include "content/screen_index.h"
#include "tools/qpc/screen_check.h"

namespace {

// What the reader writes after a screen, up to the next clear-screen or the exit.
struct Follower {
    std::string what;
    std::string bytes;  // as sent: line breaks already CR LF
};

std::vector<Follower> followers_of(const StoredScreen& s)
{
    const std::string line_break = "\r\n";
    if (s.kind == StoredScreen::Kind::article_page)
        return {{"the pager prompt", line_break + screen_as_sent(pager_prompt)}};
    if (s.bytes.data() == catalogue.verse.view().data()) {
        const std::string closing = line_break + screen_as_sent(attribute_reset) + line_break;
        return {{"Q at a section menu", closing},
                {"Q at page one", closing + screen_as_sent(attribute_reset) + line_break}};
    }
    return {{"its line break", line_break}};
}

}  // namespace

TEST(ContentArt, NoScreenScrollsUnderWhatTheReaderSendsAfterIt)
{
    for (const StoredScreen& s : stored_screens()) {
        if (s.kind == StoredScreen::Kind::help_text)
            continue;
        for (const Follower& f : followers_of(s))
            for (WrapMode mode : {WrapMode::immediate, WrapMode::deferred}) {
                ScreenGrid g;
                AnsiDisplay d(g, mode);
                d.feed(screen_as_sent(s.bytes) + f.bytes);
                EXPECT_EQ(d.scrolls(), 0) << s.name << " scrolls under " << f.what << " on a display that wraps "
                                          << (mode == WrapMode::immediate ? "at once" : "late");
            }
    }
}
