// F1 on every line a caller comes in on: the help box where there is a local display
// and the screen under it back as it was; elsewhere, and in brief mode, no box and no key taken.

#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/door_line.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/expected_output.h"
#include "tests/e2e/vterm_screen.h"

namespace e2e {
namespace {

const std::vector<std::string> utf8_env{"LANG=C.UTF-8", "TERM=xterm"};
const std::string f1_xterm = "\x1bOP";

enum class Line { pipe, telnet_socket, pty_line_only, pty_display };

struct LineCase {
    const char* name;
    Line line;
    bool display;  // standard output is the controlling terminal
    bool utf8;     // a terminal with a UTF-8 locale: the screens go out as UTF-8
};

void PrintTo(const LineCase& p, std::ostream* os)
{
    *os << p.name;
}

Child start_on(Line line, std::vector<std::string> args)
{
    switch (line) {
    case Line::pipe: return Child::over_pipes(args);
    case Line::pty_line_only: return Child::on_pty(args, utf8_env, nullptr, PtyRole::line_only);
    case Line::pty_display: return Child::on_pty(args, utf8_env);
    case Line::telnet_socket: break;
    }
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
        throw std::runtime_error("socketpair");
    const int fds[3] = {sv[1], sv[1], STDERR_FILENO};
    Child c = Child::with_descriptors(args, {"LANG=C", "TERM=xterm"}, fds, sv[0], sv[0]);
    ::close(sv[1]);
    return c;
}

int help_lines(const std::string& log)
{
    int n = 0;
    const std::string text = read_text(log);
    for (std::size_t at = text.find(" help visit="); at != std::string::npos; at = text.find(" help visit=", at + 1))
        ++n;
    return n;
}

class HelpKey : public ::testing::TestWithParam<LineCase> {};

TEST_P(HelpKey, F1ThenEShowsTheBoxOnlyOnALocalDisplayAndNeverCostsTheKey)
{
    const LineCase& lc = GetParam();
    const auto enc = [&](const std::string& cp437) { return lc.utf8 ? to_utf8(cp437) : cp437; };
    const Article& fifth = shareware_section.articles[4];
    ASSERT_GE(shareware_section.article_count, 5);
    const std::string dir = make_temp_folder("qp-help");
    for (const bool brief : {false, true}) {
        SCOPED_TRACE(brief ? "brief" : "with the intro");
        const bool box = lc.display && !brief;
        const std::string log = dir + (brief ? "/brief.log" : "/full.log");
        std::vector<std::string> args{"--log", log};
        if (brief)
            args.insert(args.begin(), "/0");
        Child c = start_on(lc.line, args);
        VtermScreen term;
        term.feed(first_screen(c));
        if (!brief) {
            term.feed(press(c, "x"));
            term.feed(press(c, "x"));
        }
        // F1, then E: at page one (E opens Editors' Corner) and at a section menu (E reads its fifth article).
        const struct { const char* where; std::string after_e; } places[] = {
            {"page one", enc(screen_out(editors_section.menu))},
            {"section menu", enc(text_out(clear_screen) + page_out(fifth, 0))},
        };
        for (const auto& place : places) {
            SCOPED_TRACE(place.where);
            const SeenScreen before = term.seen();
            const std::string boxed = press(c, f1_xterm);
            if (box) {
                term.feed(boxed);
                EXPECT_NE("", screen_differences(before, term.seen())) << "no box drawn";
                term.feed(press(c, "E"));  // closes the box: not a command
                EXPECT_EQ("", screen_differences(before, term.seen())) << "the screen under the box";
            } else {
                EXPECT_EQ("", printable(boxed));
            }
            const std::string acted = press(c, "E");
            term.feed(acted);
            EXPECT_TRUE(same_bytes(place.after_e, acted));
            // Back to page one, then to Shareware Reviews for the second place.
            term.feed(press(c, std::string_view(place.where) == "page one" ? "r" : "\x1b"));
            term.feed(press(c, std::string_view(place.where) == "page one" ? "S" : "r"));
        }
        // F1 that comes with a key that draws a screen is dropped with the keys typed meanwhile.
        EXPECT_TRUE(same_bytes(enc(screen_out(shareware_section.menu)), press(c, "S" + f1_xterm)));
        EXPECT_TRUE(same_bytes(enc(text_out(clear_screen) + page_out(fifth, 0)), press(c, "E")));
        press(c, "\x1b");
        c.send("I");
        const auto end = c.wait_exit(prompt_bound);
        ASSERT_TRUE(end);
        EXPECT_TRUE(exited_zero(end->status)) << describe_status(end->status);
        EXPECT_EQ(box ? 2 : 0, help_lines(log)) << read_text(log);
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, HelpKey,
                         ::testing::Values(LineCase{"pipe", Line::pipe, false, false},
                                           LineCase{"telnet_socket", Line::telnet_socket, false, false},
                                           LineCase{"pty_not_controlling", Line::pty_line_only, false, true},
                                           LineCase{"pty_controlling", Line::pty_display, true, true}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace e2e
