// The key decoder: terminal sequences to PC keys, fed bytes and time, no I/O.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "console/key_decoder.h"

namespace {

// Feeds bytes at time 0 (or one per millisecond), then lets time run out; returns every key byte.
std::string decode(const std::string& in, bool byte_at_a_time = false)
{
    KeyDecoder d;
    std::string out;
    Millis t = 0;
    for (char c : in) {
        d.push(static_cast<std::uint8_t>(c), t);
        if (byte_at_a_time) {
            while (auto k = d.pop())
                out += static_cast<char>(*k);
            ++t;
        }
    }
    d.tick(t + sequence_wait_ms);
    while (auto k = d.pop())
        out += static_cast<char>(*k);
    return out;
}

std::string ext(int scan)
{
    return std::string{'\0', static_cast<char>(scan)};
}

}  // namespace

TEST(KeyDecoder, SequencesBecomePcKeys)
{
    struct Case {
        const char* name;
        std::string in;
        std::string keys;
    };
    const std::string unknown = ext(SCAN_UNKNOWN);
    const Case cases[] = {
        {"plain letters", "aQ1", "aQ1"},
        {"F1 ss3", "\x1bOP", ext(59)},
        {"F1 vt220", "\x1b[11~", ext(59)},
        {"F1 linux console", "\x1b[[A", ext(59)},
        {"F5 linux console", "\x1b[[E", ext(63)},
        {"F2-F4 ss3", "\x1bOQ\x1bOR\x1bOS", ext(60) + ext(61) + ext(62)},
        {"F5-F10", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", ext(63) + ext(64) + ext(65) + ext(66) + ext(67) + ext(68)},
        {"F11 F12", "\x1b[23~\x1b[24~", ext(133) + ext(134)},
        {"arrows normal", "\x1b[A\x1b[B\x1b[D\x1b[C", ext(72) + ext(80) + ext(75) + ext(77)},
        {"arrows application", "\x1bOA\x1bOB\x1bOD\x1bOC", ext(72) + ext(80) + ext(75) + ext(77)},
        {"home end", "\x1b[H\x1b[F\x1bOH\x1bOF", ext(71) + ext(79) + ext(71) + ext(79)},
        {"tilde keys", "\x1b[1~\x1b[7~\x1b[4~\x1b[8~\x1b[5~\x1b[6~\x1b[2~\x1b[3~",
         ext(71) + ext(71) + ext(79) + ext(79) + ext(73) + ext(81) + ext(82) + ext(83)},
        {"syncterm", "\x1b[K\x1b[V\x1b[U\x1b[@", ext(79) + ext(73) + ext(81) + ext(82)},
        {"modifiers count as plain", "\x1b[1;5A\x1b[5;2~\x1b[1;2P", ext(72) + ext(73) + ext(59)},
        {"zero and scan pass as they are", std::string("\0;\0\x1b", 4), ext(59) + ext(27)},
        {"unknown csi", "\x1b[99~\x1b[2004h", unknown + unknown},
        {"private csi", "\x1b[?25l", unknown},
        {"lone escape", "\x1b", "\x1b"},
        {"escape escape", "\x1b\x1b", "\x1b\x1b"},
        {"escape then letter", "\x1bq", "\x1bq"},
        {"escape then csi", "\x1b\x1b[A", "\x1b" + ext(72)},
        {"cut off by end", "\x1b[1;", unknown},
        {"over-parameterised", "\x1b[1;2;3;4;5;6A", unknown},
        {"over-long", "\x1b[" + std::string(200, '1') + "A", unknown},
        {"huge number", "\x1b[99999999999999999~", unknown},
        {"can cancels", "\x1b[1\x18x", "x"},
        {"new escape starts afresh", "\x1b[12\x1b[A", ext(72)},
        {"control byte ends a sequence", "\x1b[1\rq", unknown + "\rq"},
        {"high bytes are keys", "\xe9\xff", "\xe9\xff"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode(c.in), c.keys) << c.name;
        EXPECT_EQ(decode(c.in, true), c.keys) << c.name << " (byte at a time)";
    }
}

TEST(KeyDecoder, ALoneEscapeWaitsForItsSequenceThenIsTheKey)
{
    KeyDecoder d;
    d.push(0x1B, 1000);
    EXPECT_FALSE(d.pop());
    ASSERT_TRUE(d.deadline());
    EXPECT_EQ(*d.deadline(), 1000 + lone_escape_wait_ms);
    d.tick(1000 + lone_escape_wait_ms - 1);
    EXPECT_FALSE(d.pop());
    d.tick(1000 + lone_escape_wait_ms);
    EXPECT_EQ(d.pop(), 0x1B);
    EXPECT_FALSE(d.deadline());
    // A letter that comes after the wait is a key of its own.
    d.push('x', 1200);
    EXPECT_EQ(d.pop(), 'x');
}

TEST(KeyDecoder, DiscardEatsTheRestOfAKeyTypedAhead)
{
    struct Case {
        const char* name;
        std::string before, after, keys;
    };
    const Case cases[] = {
        {"csi split", "\x1b[", "Ax", "x"},
        {"escape split", "\x1b", "[Ax", "x"},
        {"zero split", std::string(1, '\0'), "Qx", "x"},
        {"ready keys go", "ab\x1bOP", "c", "c"},
    };
    for (const Case& c : cases) {
        KeyDecoder d;
        for (char ch : c.before)
            d.push(static_cast<std::uint8_t>(ch), 0);
        d.discard();
        std::string out;
        for (char ch : c.after)
            d.push(static_cast<std::uint8_t>(ch), 1);
        while (auto k = d.pop())
            out += static_cast<char>(*k);
        EXPECT_EQ(out, c.keys) << c.name;
    }
    // An escape typed ahead that never gets its sequence is dropped when its wait ends.
    KeyDecoder d;
    d.push(0x1B, 0);
    d.discard();
    d.tick(lone_escape_wait_ms);
    EXPECT_FALSE(d.pop());
}

TEST(KeyDecoder, AThousandKeysTypedAheadNeverSplitAnExtendedKey)
{
    KeyDecoder d;
    for (int i = 0; i < 1000; ++i) {
        d.push('\x1b', 0);
        d.push('O', 0);
        d.push('P', 0);
    }
    int n = 0;
    while (auto k = d.pop()) {
        EXPECT_EQ(*k, n % 2 == 0 ? 0 : SCAN_F1) << n;
        ++n;
    }
    EXPECT_GT(n, 0);
    EXPECT_EQ(n % 2, 0);
}

TEST(KeyDecoder, RandomBytesDecodeTheSameWholeOrByteAtATime)
{
    std::mt19937 rng(7);
    const std::string alphabet = std::string("\x1b\x1b\x1b[[O;;1256~AbPHq\x18\0\xff", 20);
    for (int round = 0; round < 2000; ++round) {
        std::string in;
        const int len = static_cast<int>(rng() % 24);
        for (int i = 0; i < len; ++i)
            in += (rng() % 4 == 0) ? static_cast<char>(rng() % 256) : alphabet[rng() % alphabet.size()];
        const std::string whole = decode(in);
        EXPECT_EQ(decode(in, true), whole) << round;
        // Every 0 that the decoder makes is followed by a scan code.
        // (A 0 can also come from the input itself, followed by the next byte.)
        EXPECT_FALSE(!whole.empty() && whole.back() == '\0' && in.back() != '\0') << round;
    }
}

namespace {

// Bytes with the time each arrives, fed as the console does: a wait that ends
// before the next byte lets the decoder's deadline pass first.
struct Timed {
    std::string bytes;
    Millis at;
};

std::string deliver(const std::vector<Timed>& chunks, KeyDecoder& d)
{
    std::string out;
    const auto drain = [&] {
        while (auto k = d.pop())
            out += static_cast<char>(*k);
    };
    for (const Timed& c : chunks) {
        while (d.deadline() && *d.deadline() <= c.at) {
            d.tick(*d.deadline());
            drain();
        }
        for (char ch : c.bytes)
            d.push(static_cast<std::uint8_t>(ch), c.at);
        drain();
    }
    while (d.deadline())
        d.tick(*d.deadline());
    drain();
    return out;
}

std::string deliver(const std::vector<Timed>& chunks)
{
    KeyDecoder d;
    return deliver(chunks, d);
}

}  // namespace

// A key's bytes split anywhere, with any gap up to 900 ms, decode as the key. The one
// exception is a gap right after the ESC longer than the lone-ESC wait: then the
// ESC is a key and the rest of the sequence is dropped, never taken for letters.
TEST(KeyDecoder, EveryKeySplitAtEveryByteWithGapsIsTheSameKey)
{
    const std::pair<const char*, int> keys[] = {
        {"\x1bOP", 59}, {"\x1b[11~", 59}, {"\x1b[[A", 59}, {"\x1b[[E", 63}, {"\x1bOQ", 60}, {"\x1bOR", 61},
        {"\x1bOS", 62}, {"\x1b[15~", 63}, {"\x1b[17~", 64}, {"\x1b[18~", 65}, {"\x1b[19~", 66}, {"\x1b[20~", 67},
        {"\x1b[21~", 68}, {"\x1b[23~", 133}, {"\x1b[24~", 134}, {"\x1b[A", 72}, {"\x1b[B", 80}, {"\x1b[C", 77},
        {"\x1b[D", 75}, {"\x1bOA", 72}, {"\x1bOB", 80}, {"\x1bOC", 77}, {"\x1bOD", 75}, {"\x1b[H", 71},
        {"\x1b[F", 79}, {"\x1bOH", 71}, {"\x1bOF", 79}, {"\x1b[1~", 71}, {"\x1b[7~", 71}, {"\x1b[4~", 79},
        {"\x1b[8~", 79}, {"\x1b[5~", 73}, {"\x1b[6~", 81}, {"\x1b[2~", 82}, {"\x1b[3~", 83}, {"\x1b[K", 79},
        {"\x1b[V", 73}, {"\x1b[U", 81}, {"\x1b[@", 82}, {"\x1b[1;5A", 72}, {"\x1b[5;2~", 73},
    };
    const Millis gaps[] = {0, 1, lone_escape_wait_ms - 1, lone_escape_wait_ms, 120, 500, 900};
    const auto check = [&](const std::string& seq, const std::string& want, const std::string& name) {
        for (std::size_t cut = 1; cut < seq.size(); ++cut) {
            for (Millis gap : gaps) {
                const std::string got = deliver({{seq.substr(0, cut), 0}, {seq.substr(cut), gap}});
                const bool escape_alone = seq[0] == '\x1b' && cut == 1 && gap >= lone_escape_wait_ms;
                EXPECT_EQ(got, escape_alone ? "\x1b" : want) << name << " cut at " << cut << ", gap " << gap;
            }
        }
        // Every byte apart, the same gap between each.
        for (Millis gap : {Millis{30}, Millis{900}}) {
            std::vector<Timed> bytes;
            for (std::size_t i = 0; i < seq.size(); ++i)
                bytes.push_back({seq.substr(i, 1), static_cast<Millis>(i) * gap});
            const bool escape_alone = seq[0] == '\x1b' && gap >= lone_escape_wait_ms;
            EXPECT_EQ(deliver(bytes), escape_alone ? "\x1b" : want) << name << " byte by byte, gap " << gap;
        }
    };
    for (const auto& [seq, scan] : keys)
        check(seq, ext(scan), seq + 1);
    check(std::string("\0I", 2), ext(73), "zero and scan");
}

TEST(KeyDecoder, TheTailOfALoneEscapeIsDroppedForASecond)
{
    struct Case {
        const char* name;
        std::vector<Timed> in;
        std::string keys;
    };
    const Case cases[] = {
        {"laggy cursor key", {{"\x1b", 0}, {"[", 120}, {"A", 240}}, "\x1b"},
        {"tail within the second", {{"\x1b", 0}, {"[A", 999}}, "\x1b"},
        {"a late tail is letters", {{"\x1b", 0}, {"[A", sequence_wait_ms}}, "\x1b[A"},
        {"letters after a lone ESC", {{"\x1b", 0}, {"Ax", 100}}, "\x1b" "Ax"},
        {"ss3 tail", {{"\x1b", 0}, {"O", 300}, {"P", 400}, {"x", 500}}, "\x1bx"},
        {"an unfinished tail ends unseen", {{"\x1b", 0}, {"[1;", 100}, {"x", 100 + sequence_wait_ms + 5}}, "\x1bx"},
        {"only the next byte can begin a tail", {{"\x1b", 0}, {"x[A", 100}}, "\x1bx[A"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(deliver(c.in), c.keys) << c.name;

    // An ESC typed ahead and discarded drops its late tail too.
    KeyDecoder d;
    d.push(0x1B, 0);
    d.discard();
    EXPECT_EQ(deliver({{"[B", 300}, {"d", 400}}, d), "d");
}

TEST(KeyDecoder, CtrlCIsSeenWhereverItIsAKey)
{
    const std::pair<std::string, bool> cases[] = {
        {"\x03", true},
        {"ab\x03", true},
        {"\x1b\x03", true},           // ESC and Ctrl-C together
        {"\x1b[1\x03", true},         // ends a sequence and is a key of its own
        {std::string("\0\x03", 2), false},  // a scan code, not a key
        {"c", false},
    };
    for (const auto& [in, seen] : cases) {
        KeyDecoder d;
        for (char ch : in)
            d.push(static_cast<std::uint8_t>(ch), 0);
        EXPECT_EQ(d.take_interrupt(), seen) << in.size();
        EXPECT_FALSE(d.take_interrupt());
    }
}

TEST(KeyDecoder, AnInjectedScanComesAsAPairAndGoesWithADiscard)
{
    KeyDecoder d;
    d.push('a', 0);
    d.push_scan(SCAN_RESIZE);
    EXPECT_EQ(deliver({}, d), std::string("a") + ext(SCAN_RESIZE));
    d.push_scan(SCAN_RESIZE);
    d.discard();
    EXPECT_FALSE(d.pop());
}
