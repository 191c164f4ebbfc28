// The line engine in-process: floods, split keys, stuck output, telnet storms,
// deadlines inside a send, Ctrl-C at every wait and window reports, with the time a parameter.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "console/line_engine.h"

namespace {

// Plays the shell's part against a LineEngine, with the bytes and the time passed in by hand, so
// deadlines are met without sleeping. feed hands over one read, keys_at pulls keys until the
// engine has to wait or end, and discard runs the begin, read and end steps around input to be
// thrown away. Output gathers in pending until wrote or drop_pending takes it off, so a test that
// calls neither plays a caller who reads nothing. A Watcher, attached before the input it should
// see, answers deadlines, window sizes and held keys and records what reached it.
constexpr std::size_t read_size = 4096;  // what the POSIX shell asks of one read

// IAC (255) followed by Interrupt Process (244), the telnet command for an interrupt.
const std::string iac_ip = "\xff\xf4";
// IAC SB 31, then columns and rows as two bytes each, high byte first, then IAC SE: naws(100, 40)
// carries 0, 100, 0, 40. Telnet wants a data byte of 255 doubled; the sizes used here stay at 100
// or below, so none occurs.
std::string naws(int columns, int rows)
{
    return std::string("\xff\xfa\x1f") + static_cast<char>(columns >> 8) + static_cast<char>(columns & 0xFF) +
           static_cast<char>(rows >> 8) + static_cast<char>(rows & 0xFF) + "\xff\xf0";
}

std::string ext(std::uint8_t scan)
{
    // The braces build a string of exactly these two chars, so the leading 0 counts. An extended
    // key reaches the loops as two keys: 0, then its scan code.
    return std::string{'\0', static_cast<char>(scan)};
}

// A watcher with one deadline that says something and may wake the wait or end the program;
// a new size does what resize says (saying notice when it holds); at a held screen c repaints, q ends.
struct Watcher final : LineWatcher {
    std::optional<Millis> at;
    std::string says;
    LineVerdict verdict;
    LineResize resize = LineResize::wake;
    std::string notice = "\x1b[2J\x1b[Hsmall";
    std::string held_keys;  // the keys a held screen was given
    // Counts the calls of on_input, which is how the idle clock test tells typing from
    // negotiation.
    int inputs = 0;

    std::optional<Millis> deadline() const override { return at; }
    LineVerdict on_deadline(Millis, std::string& say) override
    {
        // Clearing the deadline makes it fire once; left set, deadline() would go on returning a
        // time already past.
        at.reset();
        say += says;
        return verdict;
    }
    void on_input(Millis) override { ++inputs; }
    LineResize on_resize(WindowSize, std::string& say) override
    {
        if (resize == LineResize::hold)
            say += notice;
        return resize;
    }
    // A key other than c or q is recorded and changes nothing: for "xc" the x leaves the screen
    // held and the c then releases it.
    LineHeldKey on_held_key(Key key) override
    {
        held_keys += static_cast<char>(key);
        if (key == 'q')
            return {false, EndReason::quit};
        return {key == 'c', std::nullopt};
    }
    void on_end(EndReason) override {}
};

// asked is the size of the read, not of the bytes: with the default a single byte is a short read,
// while one byte with asked 1 fills its read.
LineAnswer feed(LineEngine& e, std::string_view bytes, Millis now, std::size_t asked = read_size)
{
    return e.received({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()}, asked, now);
}

// Every key the engine has for the loops at now; stops at a wait or an end.
std::string keys_at(LineEngine& e, Millis now, std::optional<EndReason>* end = nullptr)
{
    std::string keys;
    for (;;) {
        const LineAnswer a = e.key(now);
        // The end is looked at only in an answer without a key, so keys queued ahead of an end are
        // collected first.
        if (!a.key) {
            // A plain wait stores nullopt here, which lets the caller tell it from an end.
            if (end)
                *end = a.end;
            return keys;
        }
        keys += static_cast<char>(*a.key);
    }
}

// A discard as the shell runs it over what waits: reads of at most read_size.
void discard(LineEngine& e, std::string_view waiting, Millis now, Discard what = Discard::all)
{
    // When discard_begin returns false nothing is read, and bytes in waiting never reach the
    // engine. An empty waiting also means no read, so the discard then works only on what the
    // engine already holds.
    if (e.discard_begin(what))
        for (std::size_t at = 0; at < waiting.size(); at += read_size) {
            const std::string_view chunk = waiting.substr(at, read_size);
            if (feed(e, chunk, now).end || e.drained())
                break;
        }
    // Runs on each path, also after a break or when no read was wanted, so a begin is always
    // paired with its end.
    e.discard_end();
}

}  // namespace

TEST(LineEngine, AFloodKeepsEveryQueueBoundedAndTheNextKeyActs)
{
    struct Case {
        const char* name;
        bool telnet;
        // Must not be empty, or the loop that repeats it would never end. That is why the zero
        // byte is built by count: taken from a literal it would give an empty string.
        std::string unit;  // repeated to a megabyte
    };
    const Case cases[] = {
        {"letters on a pipe", false, "x"},
        {"cursor keys on a pipe", false, "\x1b[6~"},
        {"zero bytes", false, std::string(1, '\0')},
        {"letters over telnet", true, "x"},
        {"requests to do options over telnet", true, "\xff\xfd\x18\xff\xfb\x27"},
    };
    for (const Case& c : cases) {
        LineEngine e({c.telnet, Charset::cp437, nullptr});
        e.drop_pending();  // the telnet offers: the caller reads them
        std::string flood;
        while (flood.size() < (1 << 20))
            flood += c.unit;
        // It comes while a screen waits on a caller who reads nothing.
        e.output(std::string(100'000, 'S'));
        // A unit of 6 bytes does not divide 4096, so the telnet requests are also cut in the
        // middle between reads.
        for (std::size_t at = 0; at < flood.size(); at += read_size) {
            // Tells the engine before each read that the line takes no more output, as it is when
            // a send is blocked.
            e.line_full();
            EXPECT_FALSE(feed(e, std::string_view(flood).substr(at, read_size), 0).end) << c.name;
        }
        // The screen's 100,000 bytes stay queued, and replies may add 64 KiB plus one read:
        // 169,632 bytes at most, against a megabyte of input.
        EXPECT_LE(e.pending().size(), 100'000u + 64 * 1024 + read_size) << c.name;
        e.drop_pending();
        discard(e, flood.substr(0, 3 * read_size), 0);
        // Sent 10 ms later as a read of one byte. Getting exactly "e" back shows that nothing of
        // the flood is left in front of it and that no half sequence swallows it.
        feed(e, "e", 10, 1);
        EXPECT_EQ("e", keys_at(e, 10)) << c.name;
    }
}

TEST(LineEngine, AKeySplitAtEveryByteWithGapsIsTheSameKey)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::string key;
    };
    const Case cases[] = {
        {"PgDn", "\x1b[6~", ext(SCAN_PGDN)},
        {"F1 ss3", "\x1bOP", ext(SCAN_F1)},
        {"Down with a modifier", "\x1b[1;5B", ext(SCAN_DOWN)},
        {"F1 linux console", "\x1b[[A", ext(SCAN_F1)},
        {"zero and scan code", std::string("\0Q", 2), ext('Q')},
    };
    // Past the lone ESC's wait, within the wait for the rest of a sequence.
    const Millis gaps[] = {0, lone_escape_wait_ms - 1, sequence_wait_ms - 1};
    for (const bool telnet : {false, true})
        for (const Case& c : cases)
            for (std::size_t cut = 1; cut < c.bytes.size(); ++cut)
                for (const Millis gap : gaps) {
                    const std::string at = std::string(c.name) + " cut " + std::to_string(cut) + " gap " +
                                           std::to_string(gap) + (telnet ? " telnet" : "");
                    LineEngine e({telnet, Charset::cp437, nullptr});
                    feed(e, c.bytes.substr(0, cut), 1000);
                    // Asked at the moment the first part came, so a key here would mean the engine
                    // guessed from an unfinished sequence.
                    const LineAnswer waiting = e.key(1000);
                    EXPECT_FALSE(waiting.key) << at;
                    // Only an ESC with nothing after it could be the Escape key itself, so only
                    // this cut gets the short deadline.
                    if (cut == 1 && c.bytes[0] == '\x1b') {
                        EXPECT_EQ(waiting.wake_at, 1000 + lone_escape_wait_ms) << at;
                    }
                    // The shell wakes at the deadline only if no byte comes before it.
                    const Millis next = 1000 + gap;
                    // Leaves out an ESC cut off alone with a gap that reaches its deadline: by
                    // then it has been taken as the Escape key, which the next test covers.
                    if (cut > 1 || c.bytes[0] != '\x1b' || gap < lone_escape_wait_ms) {
                        feed(e, c.bytes.substr(cut), next);
                        EXPECT_EQ(c.key, keys_at(e, next)) << at;
                    }
                }
}

TEST(LineEngine, ALoneEscapeIsTakenAtItsDeadlineAndTheRestOfItsSequenceIsDropped)
{
    LineEngine e({false, Charset::cp437, nullptr});
    feed(e, "\x1b", 1000);
    const LineAnswer waiting = e.key(1000);
    // Must hold before going on, since the lines below dereference wake_at.
    ASSERT_TRUE(waiting.wake_at);
    EXPECT_EQ("\x1b", keys_at(e, *waiting.wake_at));
    // The tail comes 10 ms after ESC was given as a key. "[6~" must not turn into three typed
    // letters, while the x behind it is a real key.
    feed(e, "[6~x", *waiting.wake_at + 10);
    EXPECT_EQ("x", keys_at(e, *waiting.wake_at + 10));
}

TEST(LineEngine, StuckOutputEndsTheProgramWhenTheCallerGoes)
{
    struct Case {
        const char* name;
        bool stuck;
        bool hung_up;
        // Empty when everything was sent: the end then waits until the keys already typed have
        // been taken.
        std::optional<EndReason> at_once;  // the answer to the end of input
    };
    const Case cases[] = {
        {"stuck, end of input", true, false, EndReason::input_end},
        {"stuck, hung up", true, true, EndReason::hang_up},
        {"all sent, end of input", false, false, std::nullopt},
        {"all sent, hung up", false, true, std::nullopt},
    };
    for (const Case& c : cases) {
        LineEngine e({false, Charset::cp437, nullptr});
        feed(e, "ab", 0);  // keys typed before the caller went
        e.output(std::string(200'000, 'S'));
        // Part of the output leaves and 134,464 bytes stay queued, which is what makes the line
        // stuck.
        e.wrote(65'536);
        if (!c.stuck)
            e.wrote(e.pending().size());
        const LineAnswer gone = e.input_ended(c.hung_up);
        EXPECT_EQ(gone.end, c.at_once) << c.name;
        if (c.stuck) {
            EXPECT_TRUE(e.pending().empty()) << c.name << ": nobody reads what was queued";
            continue;
        }
        // Keys that came before the end are still given, then the program ends.
        std::optional<EndReason> end;
        EXPECT_EQ("ab", keys_at(e, 0, &end)) << c.name;
        // The reason given at the end of input has to survive until the last key is taken.
        EXPECT_EQ(end, c.hung_up ? EndReason::hang_up : EndReason::input_end) << c.name;
    }
}

TEST(LineEngine, TelnetStormsAndOpenSubnegotiationsNeverBecomeKeys)
{
    struct Case {
        const char* name;
        // The first three bytes are sent once and the rest is repeated. For a subnegotiation these
        // are IAC SB and the option, so a megabyte of z follows inside a single open one.
        std::string before;  // repeated to a megabyte, then "e"
        std::string closing;
    };
    const Case cases[] = {
        {"will and do for every option", "\xff\xfb\x01\xff\xfd\x03\xff\xfb\x18\xff\xfd\x22", ""},
        {"an open subnegotiation", "\xff\xfa\x18" + std::string(1000, 'z'), "\xff\xf0"},
        {"an open subnegotiation of the window", "\xff\xfa\x1f" + std::string(1000, 'z'), "\xff\xf0"},
    };
    for (const Case& c : cases) {
        LineEngine e({true, Charset::cp437, nullptr});
        std::string storm = c.before;
        while (storm.size() < (1 << 20))
            storm += c.before.substr(3);  // an open subnegotiation stays open
        // Closes the subnegotiation, if there is one, so that the "e" sent later is outside it and
        // counts as a key.
        storm += c.closing;
        for (std::size_t at = 0; at < storm.size(); at += read_size) {
            EXPECT_FALSE(feed(e, std::string_view(storm).substr(at, read_size), 0).end) << c.name;
            // Nothing is taken off the queue in this test, so the offers made at the start count
            // toward the 69,632 bytes too.
            EXPECT_LE(e.pending().size(), 64u * 1024 + read_size) << c.name << ": answers nobody reads are bounded";
        }
        EXPECT_EQ("", keys_at(e, 0)) << c.name;
        feed(e, "e", 1);
        EXPECT_EQ("e", keys_at(e, 1)) << c.name;
    }
}

TEST(LineEngine, ADeadlineMetInsideASendIsKeptForTheKeyWait)
{
    struct Case {
        const char* name;
        LineVerdict verdict;
        std::string says;
        std::string keys;  // given at the key wait after the send
        std::optional<EndReason> end;
    };
    const Case cases[] = {
        {"a bell", line_verdict_none, "\a", "k", std::nullopt},
        {"a wait ended", line_verdict_wake, "", "k" + ext(SCAN_TIMEOUT), std::nullopt},
        {"time up", {false, EndReason::time_up}, "time is up\r\n", "", EndReason::time_up},
    };
    for (const Case& c : cases) {
        // Declared before the engine, which is given its address, so it is destroyed after it.
        Watcher w;
        w.at = 500;
        w.says = c.says;
        w.verdict = c.verdict;
        LineEngine e({false, Charset::cp437, nullptr});
        e.watch(&w);
        e.output("screen");
        EXPECT_EQ(e.line_full(), 500) << c.name << ": a full line waits no longer than the watcher's deadline";
        EXPECT_FALSE(feed(e, "k", 100).end) << c.name;  // a key comes meanwhile
        // One millisecond early nothing may end; the same call at 500 meets the deadline.
        EXPECT_FALSE(e.send_due(499).end) << c.name;
        const LineAnswer due = e.send_due(500);
        EXPECT_EQ(due.end, c.end) << c.name;
        EXPECT_EQ(e.pending(), "screen" + c.says) << c.name << ": what it said goes out with the screen";
        // After an end there is no key wait left to check.
        if (c.end)
            continue;
        e.wrote(e.pending().size());
        // The watcher cleared its deadline at 500, so a timeout seen at 600 can only be the one
        // kept from the send. The k typed at 100 comes out ahead of it.
        EXPECT_EQ(c.keys, keys_at(e, 600)) << c.name;
    }
}

TEST(LineEngine, CtrlCEndsTheProgramAtEveryKindOfWait)
{
    struct Case {
        const char* name;
        bool telnet;
        // Returns the answer to the read that holds the interrupt. The end must be in that answer:
        // for "ab" and Ctrl-C it does not wait until a and b are taken, unlike the end of input.
        std::function<LineAnswer(LineEngine&)> run;
    };
    const Case cases[] = {
        {"a key wait", false, [](LineEngine& e) { return feed(e, "ab\x03", 0); }},
        {"a key wait over telnet", true, [](LineEngine& e) { return feed(e, "\x03", 0); }},
        {"telnet's interrupt", true, [](LineEngine& e) { return feed(e, iac_ip, 0); }},
        {"a send on a full line", false,
         [](LineEngine& e) {
             e.output(std::string(100'000, 'S'));
             e.line_full();
             return feed(e, "\x03", 0);
         }},
        {"a discard", false,
         [](LineEngine& e) {
             // The discard is left open, so the Ctrl-C arrives among bytes that are being thrown
             // away and must still be seen.
             e.discard_begin(Discard::all);
             return feed(e, "xx\x03yy", 0);
         }},
        {"a split sequence", false,
         [](LineEngine& e) {
             // The half sequence is waiting for its rest when Ctrl-C comes; it must not be taken
             // as part of that sequence.
             feed(e, "\x1b[", 0);
             return feed(e, "\x03", 10);
         }},
        {"the window wait over telnet", true,
         [](LineEngine& e) { return feed(e, naws(60, 20) + iac_ip, 0); }},
    };
    for (const Case& c : cases) {
        Watcher w;
        LineEngine e({c.telnet, Charset::cp437, nullptr});
        e.watch(&w);
        EXPECT_EQ(c.run(e).end, EndReason::ctrl_c) << c.name;
    }
}

TEST(LineEngine, AWindowReportDuringADiscardEndsTheNextWaitAndNoKeyTypedAheadSurvives)
{
    struct Case {
        const char* name;
        LineResize resize;  // wake: the watcher waits for a window report
        std::string keys;
    };
    const Case cases[] = {
        {"awaited", LineResize::wake, ext(SCAN_RESIZE)},
        {"not awaited", LineResize::none, ""},
    };
    for (const Case& c : cases) {
        Watcher w;
        w.resize = c.resize;
        LineEngine e({true, Charset::cp437, nullptr});
        e.watch(&w);
        e.drop_pending();
        // The report lies inside a cursor key: without the telnet bytes the input is x, ESC [ A
        // and y. All three are typed ahead and go, while the size between them is kept.
        discard(e, "x\x1b[" + naws(100, 40) + "Ay", 0);
        EXPECT_EQ(c.keys, keys_at(e, 10)) << c.name;
        // The size is stored in both cases; being awaited decides only whether the loops get a
        // resize key.
        EXPECT_EQ(e.telnet_window()->columns, 100) << c.name;
        EXPECT_EQ(e.telnet_window()->rows, 40) << c.name;
    }
}

TEST(LineEngine, NegotiationIsNoInputForTheIdleClock)
{
    Watcher w;
    LineEngine e({true, Charset::cp437, nullptr});
    e.watch(&w);
    // IAC WILL 31 and the report itself: bytes from the client's program, not from a person
    // typing.
    feed(e, "\xff\xfb\x1f" + naws(80, 25), 0);
    EXPECT_EQ(w.inputs, 0);
    feed(e, "q", 0);
    EXPECT_EQ(w.inputs, 1);
}

TEST(LineEngine, AKeyThatCameWithAKeyThatDidNothingIsKept)
{
    struct Case {
        const char* name;
        bool telnet;
        std::string read;  // one read
        // Counts calls of key, so PgUp taken whole is 2 and a count of 1 stops between its 0 and
        // its scan code.
        int taken;         // keys the loop took from it
        bool shown;        // the loop output a screen for them
        Discard what;
        std::string left;  // the keys after the discard
    };
    const std::string pgup = "\x1b[5~";
    // CR NUL is one Enter, so the NUL has to go with it; left behind, it would pair with the e as
    // an extended key. That string is given its length because a literal ends at the zero.
    const Case cases[] = {
        {"a letter that does nothing", false, "xe", 1, false, Discard::typed_during_output, "e"},
        {"Enter that does nothing", false, "\re", 1, false, Discard::typed_during_output, "e"},
        {"a telnet client's CR NUL", true, std::string("\r\0e", 3), 1, false, Discard::typed_during_output, "e"},
        {"an extended key's 0 taken: its scan code goes", false, pgup + "e", 1, false, Discard::typed_during_output, "e"},
        {"an extended key taken whole", false, pgup + "e", 2, false, Discard::typed_during_output, "e"},
        {"a key that showed a screen", false, "Ee", 1, true, Discard::typed_during_output, ""},
        {"flush_keys drops everything", false, "xe", 1, false, Discard::all, ""},
    };
    for (const Case& c : cases) {
        LineEngine e({c.telnet, Charset::cp437, nullptr});
        e.drop_pending();
        feed(e, c.read, 0);
        for (int i = 0; i < c.taken; ++i)
            EXPECT_TRUE(e.key(0).key) << c.name;
        if (c.shown) {
            // Output after the taken key is what makes the waiting e count as typed during output.
            // In "xe" nothing was shown, so the same discard keeps the e.
            e.output("screen");
            e.wrote(6);
        }
        // Nothing more is waiting on the line; what is tested is the keys the engine has already
        // read.
        discard(e, "", 0, c.what);
        EXPECT_EQ(c.left, keys_at(e, 0)) << c.name;
    }
}

TEST(LineEngine, AHeldScreenTakesTheKeysKeepsTheOutputAndRepaintsWhatTheLoopsDrew)
{
    const std::string screen = "\x1b[2J\x1b[Hpage one\r\n";
    struct Case {
        const char* name;
        bool telnet;
        std::string keys;         // sent while held
        bool resize_repaints;     // the window fits again before any key
        std::string want_held;    // what the watcher was given
        std::optional<EndReason> end;
    };
    const Case cases[] = {
        {"C reads on", false, "xc", false, "xc", std::nullopt},
        {"an extended key is no key there", false, "\x1bOPc", false, "c", std::nullopt},
        {"over telnet", true, "c", false, "c", std::nullopt},
        {"the window fits again", false, "", true, "", std::nullopt},
        {"Q leaves", false, "q", false, "q", EndReason::quit},
    };
    for (const Case& c : cases) {
        Watcher w;
        w.resize = LineResize::hold;
        LineEngine e({c.telnet, Charset::cp437, nullptr});
        e.watch(&w);
        e.output("before the clear");
        // The last two bytes are cut off and the flag true has the engine add the line end: the
        // repaint below must contain the CR LF again.
        e.output_text(screen.substr(0, screen.size() - 2), true);
        // Takes the screen as sent, so the later repaint can only come from the copy the engine
        // keeps.
        e.drop_pending();
        if (c.telnet)
            feed(e, naws(60, 20), 0);
        else
            e.window_changed({60, 20});
        ASSERT_TRUE(e.held()) << c.name;
        EXPECT_EQ(w.notice, std::string(e.pending())) << c.name << ": the notice goes out at once";
        e.drop_pending();
        // The loops draw on meanwhile (a prompt): kept, not sent, and no key reaches them.
        e.output_text("prompt", false);
        EXPECT_EQ("", std::string(e.pending())) << c.name;
        feed(e, c.keys, 10);
        if (c.resize_repaints) {
            // The watcher's answer has to change before the new size is reported, since the engine
            // asks it during that call.
            w.resize = LineResize::repaint;
            e.window_changed({80, 25});
        }
        std::optional<EndReason> end;
        EXPECT_EQ("", keys_at(e, 2000, &end)) << c.name;
        EXPECT_EQ(c.want_held, w.held_keys) << c.name;
        EXPECT_EQ(c.end, end) << c.name;
        // After q the program ends, so neither a repaint nor further keys are expected.
        if (!c.end) {
            EXPECT_FALSE(e.held()) << c.name;
            // The prompt drawn while the notice stood is part of the screen by now, so it comes
            // back behind it.
            EXPECT_EQ(screen + "prompt", std::string(e.pending())) << c.name << ": the screen exactly, nothing before its clear";
            e.drop_pending();
            feed(e, "e", 3000);
            EXPECT_EQ("e", keys_at(e, 3000)) << c.name << ": keys reach the loops again";
        }
    }
}

TEST(LineEngine, AStormOfWindowSizesWhileTheCallerReadsNothingKeepsTheQueueBounded)
{
    // Each size is a notice or a repaint; a caller who sends sizes and reads nothing must
    // not queue one of each: past a bound the last size waits until the line takes what waits.
    const std::string screen = "\x1b[2J\x1b[H" + std::string(3000, 'x') + "\r\n";
    for (const bool telnet : {false, true}) {
        Watcher w;
        LineEngine e({telnet, Charset::utf8, nullptr});
        e.watch(&w);
        e.output(screen);
        std::size_t most = 0;
        // Even steps hold and odd ones repaint, so the last, 19999, asks for a repaint. Queued in
        // full, 10,000 repaints of 3009 bytes would be about 30 MB.
        for (int i = 0; i < 20000; ++i) {
            w.resize = i % 2 ? LineResize::repaint : LineResize::hold;  // small, then fits again
            if (telnet)
                feed(e, naws(i % 2 ? 80 : 40, 25), i);
            else
                e.window_changed({i % 2 ? 80 : 40, 25});
            most = std::max(most, e.pending().size());
        }
        EXPECT_LT(most, 128u * 1024) << "telnet " << telnet;
        // The line takes it all: the last size (the window fits) then repaints the screen once.
        std::string sent;
        // pending is asked again on each turn because wrote can make room for the size that was
        // put off, and its repaint then joins the queue.
        while (!e.pending().empty()) {
            const std::size_t n = std::min<std::size_t>(e.pending().size(), 4096);
            sent += e.pending().substr(0, n);
            e.wrote(n);
        }
        EXPECT_FALSE(e.held()) << "telnet " << telnet;
        EXPECT_TRUE(sent.ends_with(screen)) << "telnet " << telnet;
        w.resize = LineResize::hold;
        if (telnet)
            feed(e, naws(40, 25), 30000);
        else
            e.window_changed({40, 25});
        // With the queue empty again nothing is put off, so the hold shows right after the call.
        EXPECT_TRUE(e.held()) << "telnet " << telnet << ": a size with room acts at once";
    }
}

TEST(LineEngine, ARepaintSendsTheScreenOnceEvenWithoutAClear)
{
    // What was drawn before any clear of the whole screen is the screen a repaint sends.
    Watcher w;
    LineEngine e({false, Charset::cp437, nullptr});
    e.watch(&w);
    e.output("\x1b[8;25;80t");
    // Three repaints in a row show that a repaint is not itself recorded as drawn: otherwise the
    // second would send the sequence twice.
    for (int i = 0; i < 3; ++i) {
        e.drop_pending();
        w.resize = LineResize::repaint;
        e.window_changed({80 + i, 25});
        EXPECT_EQ("\x1b[8;25;80t", std::string(e.pending())) << "repaint " << i;
    }
}

TEST(LineEngine, WhatTheWatcherSaysGoesOutWhileTheScreenIsHeld)
{
    Watcher w;
    w.resize = LineResize::hold;
    LineEngine e({false, Charset::cp437, nullptr});
    e.watch(&w);
    e.output("\x1b[2J\x1b[Hmenu");
    e.window_changed({40, 10});
    // Removes the notice, so what is pending at the end is only what the watcher said.
    e.drop_pending();
    // Set only once the screen is held, so the deadline is met by the key wait at 100 and not
    // before.
    w.at = 100;
    w.says = "\x1b[25;1Hidle";
    w.verdict = {false, EndReason::idle};
    std::optional<EndReason> end;
    keys_at(e, 100, &end);
    EXPECT_EQ(end, EndReason::idle);
    // Output of the loops is kept back while held, but the watcher's words go out, and the menu is
    // not repainted in front of them.
    EXPECT_EQ("\x1b[25;1Hidle", std::string(e.pending()));
}
