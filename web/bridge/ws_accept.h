#pragma once
// The Sec-WebSocket-Accept value an upgrade answers with: base64 of SHA-1 of the key and the protocol's GUID.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// SHA-1 of the bytes (the handshake's only use of it).
std::array<std::uint8_t, 20> ws_sha1(std::string_view bytes);

// Standard base64 with padding.
std::string ws_base64(const std::uint8_t* bytes, std::size_t length);

// The accept value for a client's Sec-WebSocket-Key.
std::string ws_accept_value(std::string_view key);
