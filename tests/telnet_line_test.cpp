// The telnet layer on its own: what the door offers, what reaches the keys, and
// what goes on the wire.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/telnet_line.h"

namespace {

constexpr char IAC = '\xff', WILL = '\xfb', WONT = '\xfc', DO = '\xfd', DONT = '\xfe', SB = '\xfa', SE = '\xf0';
constexpr char IP = '\xf4';
constexpr char ECHO_ = 1, SGA = 3, BINARY = 0, NAWS = 31, TTYPE = 24;

std::string bytes(std::initializer_list<char> list)
{
    return std::string(list);
}

std::span<const unsigned char> as_span(const std::string& s)
{
    return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

// Feeds each chunk in turn and returns the keys.
std::string keys_of(TelnetLine& t, const std::vector<std::string>& chunks, std::string* wire = nullptr)
{
    std::string keys, out;
    for (const std::string& c : chunks)
        t.receive(as_span(c), keys, out);
    if (wire)
        *wire = out;
    return keys;
}

}  // namespace

TEST(TelnetLine, OffersCharacterModeAndAsksForTheWindowSize)
{
    TelnetLine t;
    std::string wire;
    t.start(wire);
    EXPECT_EQ(wire, bytes({IAC, WILL, ECHO_, IAC, WILL, SGA, IAC, WILL, BINARY, IAC, DO, NAWS}));
}

TEST(TelnetLine, NegotiationNeverReachesTheKeys)
{
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::string keys;
    };
    const std::string naws = bytes({IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE});
    const Case cases[] = {
        {"answers to the offers", {bytes({IAC, DO, ECHO_, IAC, DO, SGA, IAC, DO, BINARY, IAC, WILL, NAWS}) + naws}, ""},
        {"a command split across reads", {bytes({IAC}), bytes({WILL, TTYPE}), "x"}, "x"},
        {"subnegotiation split across reads", {bytes({IAC, SB, NAWS, 0}), bytes({80, 0, 25, IAC}), bytes({SE}) + "y"}, "y"},
        {"IAC IAC is the byte 0xFF", {bytes({'a', IAC, IAC, 'b'})}, bytes({'a', IAC, 'b'})},
        {"CR NUL is one CR", {bytes({'\r', 0, 'q'})}, "\rq"},
        {"CR LF is one CR", {"\r\nq"}, "\rq"},
        {"CR, then NUL in the next read", {"\r", bytes({0}) + "q"}, "\rq"},
        {"a lone CR and a lone NUL stay", {bytes({'\r', 'x', 0, ';'})}, bytes({'\r', 'x', 0, ';'})},
        {"keys between commands", {bytes({'a', IAC, WONT, ECHO_, 'b', IAC, DONT, SGA, 'c'})}, "abc"},
    };
    for (const Case& c : cases) {
        TelnetLine t;
        std::string offers;
        t.start(offers);
        EXPECT_EQ(keys_of(t, c.chunks), c.keys) << c.name;
    }
}

TEST(TelnetLine, AnswersAnOptionItDoesNotSpeak)
{
    TelnetLine t;
    std::string wire;
    keys_of(t, {bytes({IAC, WILL, TTYPE})}, &wire);
    EXPECT_EQ(wire, bytes({IAC, DONT, TTYPE}));
}

TEST(TelnetLine, WindowSizeAndInterrupt)
{
    TelnetLine t;
    EXPECT_EQ(t.window().columns, 0);
    EXPECT_FALSE(t.take_resize());
    // 255 columns: the 0xFF of the size is doubled inside the subnegotiation.
    keys_of(t, {bytes({IAC, SB, NAWS, 0, IAC, IAC, 0, 40, IAC, SE})});
    EXPECT_TRUE(t.take_resize());
    EXPECT_FALSE(t.take_resize());
    EXPECT_EQ(t.window().columns, 255);
    EXPECT_EQ(t.window().rows, 40);
    EXPECT_FALSE(t.take_interrupt());
    keys_of(t, {bytes({IAC, IP})});
    EXPECT_TRUE(t.take_interrupt());
}

TEST(TelnetLine, EveryFfSentIsDoubled)
{
    TelnetLine t;
    std::string wire;
    t.send(bytes({'a', IAC, 'b', IAC, IAC}), wire);
    EXPECT_EQ(wire, bytes({'a', IAC, IAC, 'b', IAC, IAC, IAC, IAC}));
}

TEST(TelnetLine, ASubnegotiationLeftOpenNeverReachesTheKeys)
{
    // A megabyte, far past the buffer libtelnet keeps for one subnegotiation, in
    // reads of every size; whatever command ends it, keys come again after it.
    const std::string ends[] = {bytes({IAC, SE}), bytes({IAC, WILL, TTYPE}), bytes({IAC, IP})};
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{4096}, std::size_t{1} << 20}) {
        for (const std::string& end : ends) {
            TelnetLine t;
            std::string keys, wire;
            t.receive(as_span(bytes({IAC, SB, TTYPE})), keys, wire);
            const std::string body(chunk, 'e');
            for (std::size_t sent = 0; sent < (std::size_t{1} << 20); sent += chunk) {
                t.receive(as_span(body), keys, wire);
                t.send("screen", wire);  // output between reads changes nothing
            }
            EXPECT_EQ(keys.size(), 0u) << "reads of " << chunk;
            keys.clear();
            t.receive(as_span(end + "q"), keys, wire);
            EXPECT_EQ(keys, "q") << "reads of " << chunk;
        }
    }
}
