// The bridge's pure pieces: the handshake's accept value, request headers and the same-origin rule.
#include <gtest/gtest.h>

#include "web/bridge/http_request.h"
#include "web/bridge/ws_accept.h"

namespace {

std::string hex(const std::array<std::uint8_t, 20>& digest)
{
    std::string out;
    for (auto b : digest) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

TEST(WsAccept, DigestsAndTheHandshakeValue)
{
    // 56 bytes: the length no longer fits the first block, so the padding takes a second.
    EXPECT_EQ(hex(ws_sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(hex(ws_sha1("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    EXPECT_EQ(hex(ws_sha1("")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(ws_accept_value("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(HttpRequest, ReadsTheLineAndTheFieldsItUses)
{
    const std::string header = "GET /xterm.js?v=2 HTTP/1.1\r\nHOST: 127.0.0.1:8080\r\nOrigin:  http://127.0.0.1:8080 \r\n"
                               "Upgrade: WebSocket\r\nConnection: keep-alive, Upgrade\r\nSec-WebSocket-Key: abc\r\n\r\n";
    ASSERT_EQ(http_header_length(header + "early frame bytes"), header.size());
    EXPECT_EQ(http_header_length("GET / HTTP/1.1\r\nHost: x\r\n"), 0u);
    const auto request = http_request_parse(header);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, "GET");
    EXPECT_EQ(request->path, "/xterm.js");
    EXPECT_EQ(request->host, "127.0.0.1:8080");
    EXPECT_EQ(request->origin, "http://127.0.0.1:8080");
    EXPECT_EQ(request->ws_key, "abc");
    EXPECT_TRUE(http_wants_websocket(*request));
}

TEST(HttpRequest, RefusesMalformedHeaders)
{
    const char* const bad[] = {
        "GET\r\n\r\n",
        "GET / HTTP/2.0\r\n\r\n",
        "GET relative HTTP/1.1\r\n\r\n",
        "GET / HTTP/1.1\r\nno colon here\r\n\r\n",
        "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n",
        "GET / HTTP/1.1\r\nBad Name: x\r\n\r\n",
        "GET /\x01 HTTP/1.1\r\n\r\n",
        "GET / HTTP/1.1\r\nHost: a\x7f\r\n\r\n",
    };
    for (const char* header : bad) EXPECT_FALSE(http_request_parse(header)) << header;
}

TEST(HttpRequest, AWebSocketNeedsBothFields)
{
    struct Case {
        const char* upgrade;
        const char* connection;
        bool wanted;
    };
    const Case cases[] = {
        {"websocket", "Upgrade", true},  {"websocket", "keep-alive,upgrade", true},
        {"websocket", "keep-alive", false}, {"h2c", "Upgrade", false},
        {"", "Upgrade", false},          {"websocket", "upgrades", false},
    };
    for (const auto& c : cases) {
        HttpRequest request;
        request.upgrade = c.upgrade;
        request.connection = c.connection;
        EXPECT_EQ(http_wants_websocket(request), c.wanted) << c.upgrade << " / " << c.connection;
    }
}

TEST(HttpRequest, SameOrigin)
{
    struct Case {
        const char* origin;
        const char* host;
        bool same;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080", "127.0.0.1:8080", true},
        {"http://LocalHost:8080", "localhost:8080", true},
        {"http://[::1]:8080", "[::1]:8080", true},
        {"https://magazine.example", "magazine.example", true},      // behind a TLS front on 443
        {"http://magazine.example:80", "magazine.example", true},
        {"https://magazine.example:8443", "magazine.example", false},
        {"http://127.0.0.1:8081", "127.0.0.1:8080", false},
        {"http://elsewhere.example:8080", "127.0.0.1:8080", false},
        {"http://127.0.0.1.elsewhere.example:8080", "127.0.0.1:8080", false},
        {"http://127.0.0.1:8080/path", "127.0.0.1:8080", false},
        {"http://user@127.0.0.1:8080", "127.0.0.1:8080", false},
        {"null", "127.0.0.1:8080", false},
        {"file://", "127.0.0.1:8080", false},
        {"http", "127.0.0.1:8080", false},
        {"http://127.0.0.1:8080", "", false},
        {"http://127.0.0.1:x", "127.0.0.1:x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(http_same_origin(c.origin, c.host), c.same) << c.origin << " / " << c.host;
}

}  // namespace
