// The Sec-WebSocket-Accept value: SHA-1 and base64, as the upgrade handshake needs them.
#include "web/bridge/ws_accept.h"

#include <bit>
#include <string>

// Computes the reply to a WebSocket upgrade key in three steps: ws_accept_value appends the
// protocol's fixed GUID, ws_sha1 hashes the result to 20 raw bytes, and ws_base64 turns those into
// text. The functions keep no state between calls. The digest is encoded as bytes, not as
// hexadecimal digits.
std::array<std::uint8_t, 20> ws_sha1(std::string_view bytes)
{
    std::uint32_t h[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    std::string data(bytes);
    const std::uint64_t bit_length = static_cast<std::uint64_t>(bytes.size()) * 8u;
    // Padding leaves exactly 8 bytes for the length in the last block. A 24-character key plus the
    // 36-character GUID is 60 bytes; the marker makes 61, 59 zeros bring it to 120, and the length
    // ends it at 128, two blocks.
    data.push_back(static_cast<char>(0x80));
    while (data.size() % 64 != 56) data.push_back('\0');
    for (int shift = 56; shift >= 0; shift -= 8) data.push_back(static_cast<char>((bit_length >> shift) & 0xFFu));

    for (std::size_t block = 0; block < data.size(); block += 64) {
        std::uint32_t w[80];
        for (int i = 0; i < 16; ++i) {
            // Reading as unsigned char keeps bytes above 0x7F from turning negative before they
            // are widened.
            const auto* p = reinterpret_cast<const unsigned char*>(data.data() + block + 4 * static_cast<std::size_t>(i));
            w[i] = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
        }
        for (int i = 16; i < 80; ++i) w[i] = std::rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i) {
            std::uint32_t f, k;
            if (i < 20) { f = (b & c) | (~b & d); k = 0x5A827999u; }
            else if (i < 40) { f = b ^ c ^ d; k = 0x6ED9EBA1u; }
            else if (i < 60) { f = (b & c) | (b & d) | (c & d); k = 0x8F1BBCDCu; }
            else { f = b ^ c ^ d; k = 0xCA62C1D6u; }
            const std::uint32_t next = std::rotl(a, 5) + f + e + k + w[i];
            // The order matters: each variable takes its neighbour's old value before that
            // neighbour is overwritten.
            e = d; d = c; c = std::rotl(b, 30); b = a; a = next;
        }
        // Sums wrap modulo 2^32, as SHA-1 requires, and carry into the next block.
        h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e;
    }
    std::array<std::uint8_t, 20> out{};
    // Words come out high byte first: i = 5 takes h[1] shifted right by 16.
    for (int i = 0; i < 20; ++i) out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
    return out;
}

std::string ws_base64(const std::uint8_t* bytes, std::size_t length)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Missing bytes count as zero and their characters become '='. The two bytes 4D 61 give n =
    // 0x4D6100 and the text "TWE="; a 20-byte digest gives 28 characters ending in one '='.
    for (std::size_t i = 0; i < length; i += 3) {
        const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) |
                                (i + 1 < length ? std::uint32_t{bytes[i + 1]} << 8 : 0u) |
                                (i + 2 < length ? std::uint32_t{bytes[i + 2]} : 0u);
        out.push_back(alphabet[(n >> 18) & 63u]);
        out.push_back(alphabet[(n >> 12) & 63u]);
        out.push_back(i + 1 < length ? alphabet[(n >> 6) & 63u] : '=');
        out.push_back(i + 2 < length ? alphabet[n & 63u] : '=');
    }
    return out;
}

std::string ws_accept_value(std::string_view key)
{
    std::string joined(key);
    joined += "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    const auto digest = ws_sha1(joined);
    return ws_base64(digest.data(), digest.size());
}
