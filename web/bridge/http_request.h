#pragma once
// A request header as the bridge reads it: where it ends, its request line and the few fields it uses.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The longest request header taken; a longer one is refused (431).
inline constexpr std::size_t http_header_max = 8 * 1024;

struct HttpRequest {
    std::string method;
    std::string path;     // without the query
    std::string host;     // the Host field, as sent
    std::string origin;   // empty: none sent
    std::string upgrade;
    std::string connection;
    std::string ws_key;
    std::string ws_version;
};

// Bytes up to and including the blank line that ends the header; 0 while it has not come.
std::size_t http_header_length(std::string_view received);

// The request in a whole header; nullopt when it is malformed.
std::optional<HttpRequest> http_request_parse(std::string_view header);

// Whether the request asks for a WebSocket: an Upgrade of websocket on a Connection that says upgrade.
bool http_wants_websocket(const HttpRequest& request);

// Whether a browser's Origin names the host the request was sent to (scheme's default port if none given).
bool http_same_origin(std::string_view origin, std::string_view host);
