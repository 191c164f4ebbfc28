// A caller's character set: the rules that decide without asking, and the line
// engine asking (telnet's terminal type and character set, the cursor) with the
// answers fed as bytes at given times; and telnet begun on a line that was not.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/charset_rules.h"
#include "console/line_engine.h"

namespace {

const std::string iac = "\xff";
// Each is 0xFF, a verb (FB WILL, FC WONT, FD DO, FE DONT) and an option: 0x18 terminal type, 0x2A
// character set, 0x1F window size.
const std::string will_ttype = "\xff\xfb\x18", wont_ttype = "\xff\xfc\x18";
const std::string do_charset = "\xff\xfd\x2a", dont_charset = "\xff\xfe\x2a";
const std::string will_naws = "\xff\xfb\x1f", wont_naws = "\xff\xfc\x1f";
// The explicit length of 9 keeps the NUL bytes, at which a plain literal would be cut. 0x0050 is
// 80 columns and 0x0019 is 25 rows.
const std::string naws_80x25 = std::string("\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0", 9);

std::string ttype_is(std::string_view name)
{
    // The length of 4 keeps the closing 0 byte, which marks the name as an answer and not as a
    // request to send one.
    return std::string("\xff\xfa\x18\x00", 4) + std::string(name) + "\xff\xf0";
}

// In the cases below, command 1 carries a request with a list of names, 2 accepts one name and 3
// rejects.
std::string charset_sub(char command, std::string_view rest)
{
    return std::string("\xff\xfa\x2a") + command + std::string(rest) + "\xff\xf0";
}

TEST(CharsetRules, TheFirstRuleThatDecidesWithoutAQuestion)
{
    struct Case {
        const char* name;
        std::optional<Charset> told;
        bool board;
        // In braces: whether the line is a terminal, three locale variables of which the last is
        // LANG, then TERM.
        CharsetEnvironment env;
        std::optional<CharsetRule> by;  // nullopt: the caller is asked
        Charset charset;
    };
    // The rows set rules against each other. The same C.UTF-8 gives UTF-8 on a terminal but is
    // passed over on a socket, where a board falls to its dropfile and any other caller is asked.
    // A board TERM turns even a UTF-8 locale to code page 437.
    const Case cases[] = {
        {"told beats everything", Charset::utf8, true, {false, nullptr, nullptr, nullptr, "ansi"}, CharsetRule::option, Charset::utf8},
        {"a UTF-8 locale on a terminal", {}, false, {true, nullptr, nullptr, "C.UTF-8", "xterm"}, CharsetRule::locale, Charset::utf8},
        {"a board that converts UTF-8", {}, true, {true, nullptr, nullptr, "C.UTF-8", "xterm"}, CharsetRule::locale, Charset::utf8},
        {"a board on a socket", {}, true, {false, nullptr, nullptr, "C.UTF-8", "xterm"}, CharsetRule::dropfile, Charset::cp437},
        {"a board, LANG=C", {}, true, {true, nullptr, nullptr, "C", "xterm"}, CharsetRule::dropfile, Charset::cp437},
        {"LANG=C on a terminal", {}, false, {true, nullptr, nullptr, "C", "xterm"}, CharsetRule::locale, Charset::cp437},
        {"UTF-8 locale but a board TERM", {}, false, {true, nullptr, nullptr, "C.UTF-8", "ansi-bbs"}, CharsetRule::locale, Charset::cp437},
        {"no locale, a board TERM", {}, false, {true, nullptr, nullptr, nullptr, "syncterm"}, CharsetRule::term, Charset::cp437},
        {"no locale, empty LANG, xterm", {}, false, {true, "", "", "", "xterm"}, std::nullopt, Charset::cp437},
        {"no locale, no TERM", {}, false, {true, nullptr, nullptr, nullptr, nullptr}, std::nullopt, Charset::cp437},
        {"a socket: its locale is the server's", {}, false, {false, nullptr, nullptr, "C.UTF-8", "ansi"}, std::nullopt, Charset::cp437},
    };
    for (const Case& c : cases) {
        const auto got = charset_rule_first(c.told, c.board, c.env);
        // This must stop the test on a mismatch, because the lines below dereference both
        // optionals. Where both are empty the row's charset is not compared.
        ASSERT_EQ(c.by.has_value(), got.has_value()) << c.name;
        if (got) {
            EXPECT_EQ(*c.by, got->by) << c.name;
            EXPECT_EQ(c.charset, got->charset) << c.name;
        }
    }
}

// One piece of what the caller sends, at a time since the questions went out.
struct Answer {
    Millis at;
    std::string bytes;
};

struct Asked {
    CharsetChoice choice;
    // Counted in milliseconds from the moment the wait began, as Answer::at is, so the two can be
    // compared directly.
    Millis settled_at = -1;
    std::string keys;  // what reached the loops, the answers' bytes included if any did
    std::string sent;  // everything the line was given
};

// Runs the start's wait as the shell does, feeding each answer at its time; then one key 'k'.
Asked ask(bool telnet, const std::vector<Answer>& answers, bool telnet_on_iac = false)
{
    // The fifth field is true and no rule has decided yet, so the engine puts its questions. The
    // test of a caller already decided passes false and a rule, and expects none.
    LineEngine e({telnet, Charset::cp437, nullptr, telnet_on_iac, true, CharsetRule::none});
    Asked r;
    // The clock starts at 1000 and not at 0, so every answer's time is moved by 1000 on the way in
    // and settled_at is moved back on the way out.
    Millis now = 1000;
    std::size_t next = 0;
    for (;;) {
        // Output is gathered at the top of each round, so replies that the previous answer
        // provoked are recorded before the wait is asked for again.
        r.sent += e.pending();
        e.drop_pending();
        // An empty result means that the wait is over; otherwise it is the time until which the
        // engine is willing to wait.
        const auto until = e.start_wait(now);
        if (!until)
            break;
        // The clock jumps to the next answer or to the deadline, whichever is earlier. An answer
        // at charset_wait_ms + 5 loses to the deadline at charset_wait_ms: now differs from due,
        // nothing is fed, and the next round finds the wait over.
        const Millis due = next < answers.size() ? 1000 + answers[next].at : *until;
        now = std::min(due, *until);
        if (next < answers.size() && now == due) {
            const std::string& b = answers[next++].bytes;
            e.received({reinterpret_cast<const unsigned char*>(b.data()), b.size()}, 4096, now);
        }
    }
    r.settled_at = now - 1000;
    // The choice is taken before the late answers are fed below, so they cannot alter what the
    // test sees.
    r.choice = e.charset_choice();
    for (; next < answers.size(); ++next) {  // what comes after the wait
        const std::string& b = answers[next].bytes;
        e.received({reinterpret_cast<const unsigned char*>(b.data()), b.size()}, 4096, 1000 + answers[next].at);
    }
    // One ordinary key, long after the wait, shows that the line still delivers keys and that no
    // half-read answer swallows it.
    e.received({reinterpret_cast<const unsigned char*>("k"), 1}, 4096, now + 2000);
    // Reads until the engine has no key left, so any byte of an answer that leaked through would
    // appear beside the k.
    for (LineAnswer a = e.key(now + 2000); a.key; a = e.key(now + 2000))
        r.keys += static_cast<char>(*a.key);
    r.sent += e.pending();
    return r;
}

TEST(CharsetProbe, AnswersChooseOnlyWithinTheWaitAndAreNeverKeys)
{
    struct Case {
        const char* name;
        bool telnet;
        std::vector<Answer> answers;
        Charset charset;
        CharsetRule by;
        Millis settled_at;
        std::string keys = "k";  // keys typed in the wait stay keys (the intro's discard drops them)
    };
    const std::string huge(5000, '9');
    // A cursor report tells the character set by its column: counted from column 1, column 2 is
    // one cell moved and means UTF-8, column 3 is two cells and means code page 437. A report that
    // cannot be used settles the matter at once, at 5 ms, without running to the deadline. Over
    // telnet an xterm name decides nothing, so the cursor report at 40 ms does, while a board's
    // name decides at 30 ms. With no window report or refusal the wait lasts start_window_wait_ms.
    const Case cases[] = {
        {"cursor moved one cell: UTF-8", false, {{20, "\x1b[7;2R"}}, Charset::utf8, CharsetRule::cursor, 20},
        {"cursor moved two cells: code page 437", false, {{20, "\x1b[7;3R"}}, Charset::cp437, CharsetRule::cursor, 20},
        {"no answer", false, {}, Charset::cp437, CharsetRule::no_answer, charset_wait_ms},
        {"split in three", false, {{10, "\x1b"}, {60, "[12;"}, {90, "2R"}}, Charset::utf8, CharsetRule::cursor, 90},
        {"late", false, {{charset_wait_ms + 5, "\x1b[1;2R"}}, Charset::cp437, CharsetRule::no_answer, charset_wait_ms},
        {"huge numbers", false, {{5, "\x1b[99999;99999R"}}, Charset::cp437, CharsetRule::no_answer, 5},
        {"numbers past any sequence's length", false, {{5, "\x1b[" + huge + ";" + huge + "R"}}, Charset::cp437, CharsetRule::no_answer, 5},
        {"one number", false, {{5, "\x1b[2R"}}, Charset::cp437, CharsetRule::no_answer, 5},
        {"keys typed meanwhile", false, {{5, "ab\x1b[3;2Rc"}}, Charset::utf8, CharsetRule::cursor, 5, "abck"},
        {"telnet says UTF-8", true, {{10, naws_80x25 + wont_ttype + do_charset}, {20, charset_sub(2, "UTF-8")}}, Charset::utf8, CharsetRule::charset, 20},
        {"telnet takes IBM437 in any spelling", true, {{10, naws_80x25 + do_charset + charset_sub(2, "ibm-437")}}, Charset::cp437, CharsetRule::charset, 10},
        {"telnet's own request, answered", true, {{10, naws_80x25 + "\xff\xfb\x2a" + charset_sub(1, ";KOI8-R;UTF-8")}}, Charset::utf8, CharsetRule::charset, 10},
        {"telnet's board terminal", true, {{10, naws_80x25 + will_ttype + dont_charset}, {30, ttype_is("ANSI-BBS")}}, Charset::cp437, CharsetRule::ttype, 30},
        {"telnet's xterm, then the cursor", true, {{10, naws_80x25 + will_ttype + dont_charset}, {30, ttype_is("XTERM")}, {40, "\x1b[25;2R"}}, Charset::utf8, CharsetRule::cursor, 40},
        {"telnet refuses both, the cursor tells", true, {{10, naws_80x25 + wont_ttype + dont_charset + "\x1b[25;3R"}}, Charset::cp437, CharsetRule::cursor, 10},
        {"telnet says nothing: the window is waited for", true, {}, Charset::cp437, CharsetRule::no_answer, start_window_wait_ms},
        {"telnet refuses the window", true, {{10, wont_naws + wont_ttype + dont_charset}}, Charset::cp437, CharsetRule::no_answer, charset_wait_ms},
        {"a CHARSET reply naming nothing", true, {{10, naws_80x25 + wont_ttype + do_charset + charset_sub(2, "")}}, Charset::cp437, CharsetRule::no_answer, charset_wait_ms},
        {"a CHARSET rejection", true, {{10, naws_80x25 + wont_ttype + do_charset + charset_sub(3, "")}}, Charset::cp437, CharsetRule::no_answer, charset_wait_ms},
        {"a TTYPE of 64 KiB", true, {{10, naws_80x25 + will_ttype + dont_charset + ttype_is(std::string(64 * 1024, 'A'))}}, Charset::cp437, CharsetRule::no_answer, charset_wait_ms},
    };
    for (const Case& c : cases) {
        const Asked r = ask(c.telnet, c.answers);
        EXPECT_EQ(c.charset, r.choice.charset) << c.name;
        EXPECT_EQ(c.by, r.choice.by) << c.name;
        EXPECT_EQ(c.settled_at, r.settled_at) << c.name;
        // The cursor question goes out in every case, even where telnet's own answers settle the
        // choice.
        EXPECT_NE(std::string::npos, r.sent.find(cursor_question)) << c.name;
        EXPECT_EQ(c.keys, r.keys) << c.name << ": no answer's byte is a key";
    }
}

TEST(CharsetProbe, TelnetAsksItsQuestionsOnlyWhenNoRuleDecided)
{
    // A rule has already decided here, so only the window size is left to learn from the caller.
    LineEngine told({true, Charset::cp437, nullptr, false, false, CharsetRule::dropfile});
    const std::string offers(told.pending());
    // None of the byte patterns searched for in this test holds a NUL, so find can take them as
    // plain literals.
    EXPECT_EQ(std::string::npos, offers.find("\xff\xfd\x18")) << "no DO TTYPE";
    EXPECT_EQ(std::string::npos, offers.find("\xff\xfb\x2a")) << "no WILL CHARSET";
    EXPECT_EQ(std::string::npos, offers.find("\x1b[6n")) << "no cursor question";
    // Asked at time 0, the returned deadline equals the length of the wait itself.
    EXPECT_EQ(start_window_wait_ms, told.start_wait(0)) << "the window report is still awaited";
    EXPECT_EQ(CharsetRule::dropfile, told.charset_choice().by);

    // The caller agrees to both options but names nothing, which is enough to draw out the
    // follow-up messages: the request for its terminal type and the list of character sets.
    const Asked asked = ask(true, {{10, will_ttype + do_charset}});
    EXPECT_NE(std::string::npos, asked.sent.find("\xff\xfd\x18")) << "DO TTYPE";
    EXPECT_NE(std::string::npos, asked.sent.find("\xff\xfa\x18\x01\xff\xf0")) << "TTYPE SEND";
    EXPECT_NE(std::string::npos, asked.sent.find("\xff\xfa\x2a\x01;UTF-8;IBM437;CP437\xff\xf0")) << "the request";
}

TEST(TelnetOnAnyLine, AnIacCommandMakesTheLineTelnetAndNoIacIsAKey)
{
    struct Case {
        const char* name;
        // Each string is handed over in a call of its own, so a command can be cut between two
        // reads.
        std::vector<std::string> reads;
        std::string keys;
        bool telnet;
    };
    // Some literals are split because a hex escape takes every hex digit after it: without the
    // gap, \x03 followed by cd would be read as one number. A doubled or lone 0xFF is dropped
    // without making the line telnet; only a real command does that.
    const Case cases[] = {
        {"a client's DO SGA is no Ctrl-C", {"\xff\xfd\x03"}, "", true},
        {"its IAC at the end of one read", {"x\xff", "\xfd\x03y"}, "xy", true},
        {"keys before and after", {"ab\xff\xfb\x18\xff\xfd\x03" "cd"}, "abcd", true},
        {"a doubled 0xFF is no key", {"a\xff\xff" "b"}, "ab", false},
        {"a lone 0xFF is no key", {"a\xff" "b"}, "ab", false},
        {"plain keys", {"hello\r"}, "hello\r", false},
    };
    for (const Case& c : cases) {
        // The line starts as plain, with the fourth field allowing a telnet command to change it.
        LineEngine e({false, Charset::cp437, nullptr, true});
        std::optional<EndReason> end;
        for (const std::string& r : c.reads)
            if (const LineAnswer a = e.received({reinterpret_cast<const unsigned char*>(r.data()), r.size()}, 4096, 0);
                a.end)
                end = a.end;
        // The 0x03 in DO SGA is also the code of Ctrl-C, so an end here would mean that the
        // command had been read as keys.
        EXPECT_FALSE(end) << c.name;
        std::string keys;
        for (LineAnswer a = e.key(0); a.key; a = e.key(0))
            keys += static_cast<char>(*a.key);
        EXPECT_EQ(c.keys, keys) << c.name;
        EXPECT_EQ(c.telnet, e.speaks_telnet()) << c.name;
        if (c.telnet) {
            EXPECT_NE(std::string::npos, e.pending().find("\xff\xfb\x01\xff\xfb\x03")) << c.name << ": the offers";
            // Emptied first, so that the next comparison sees only what output adds.
            e.drop_pending();
            e.output("\xff");
            EXPECT_EQ("\xff\xff", e.pending()) << c.name << ": 0xFF doubled from then on";
            // 0xFF 0xF4 is telnet's Interrupt Process, which must end the reading just as a typed
            // Ctrl-C does.
            const std::string ip = "\xff\xf4";
            EXPECT_EQ(EndReason::ctrl_c,
                      e.received({reinterpret_cast<const unsigned char*>(ip.data()), ip.size()}, 4096, 0).end);
        }
    }
    LineEngine off({false, Charset::cp437, nullptr, false});
    const std::string b = "\xff\xfd\x03";
    EXPECT_EQ(EndReason::ctrl_c, off.received({reinterpret_cast<const unsigned char*>(b.data()), b.size()}, 4096, 0).end)
        << "--telnet off: the bytes are keys as they come";
}

TEST(TelnetOnAnyLine, TelnetBegunInTheStartWaitIsAskedItsQuestionsToo)
{
    // The line begins plain and turns telnet at 10 ms through the first command. The terminal type
    // and window come with it, and the name pc3 at 20 ms settles the choice by the ttype rule,
    // before the cursor is ever answered.
    const Asked r = ask(false, {{10, "\xff\xfd\x03" + will_ttype + naws_80x25}, {20, dont_charset + ttype_is("pc3")}}, true);
    EXPECT_EQ(CharsetRule::ttype, r.choice.by);
    EXPECT_EQ(Charset::cp437, r.choice.charset);
    EXPECT_EQ(20, r.settled_at);
    EXPECT_EQ("k", r.keys);
}

}  // namespace
