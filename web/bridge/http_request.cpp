// Reading a request header: its end, its request line and fields, and the same-origin rule.
#include "web/bridge/http_request.h"

#include <algorithm>
#include <cctype>

namespace {

std::string lower(std::string_view text)
{
    std::string out(text);
    // The lambda takes unsigned char because tolower is undefined for the negative values a plain
    // char can hold.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Returns a view into the caller's text, which must outlive it; text of blanks alone comes back
// empty.
std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Refuses control characters and DEL, which also catches a lone CR or LF inside a line. Bytes from
// 0x80 up pass, as they are compared unsigned.
bool plain_text(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= 0x20 && c != 0x7F; });
}

// Host and port of an authority ("host", "host:port", "[v6]:port"); the port is "" when none is given.
struct Authority {
    std::string host;
    std::string port;
};

// Splits "[v6]:8080" into "[v6]" and "8080": the brackets stay on the host and shield the colons
// inside from being taken for the port's. The host is lowered so that two authorities can be
// compared directly. A colon with nothing after it, or with more than five digits or a non-digit,
// gives nullopt.
std::optional<Authority> authority_split(std::string_view text)
{
    Authority out;
    std::size_t host_end;
    if (!text.empty() && text.front() == '[') {
        host_end = text.find(']');
        if (host_end == std::string_view::npos) return std::nullopt;
        ++host_end;
    } else {
        host_end = std::min(text.find(':'), text.size());
    }
    out.host = lower(text.substr(0, host_end));
    std::string_view rest = text.substr(host_end);
    if (!rest.empty()) {
        if (rest.front() != ':') return std::nullopt;
        rest.remove_prefix(1);
        if (rest.empty() || rest.size() > 5 || !std::all_of(rest.begin(), rest.end(), [](unsigned char c) { return std::isdigit(c); }))
            return std::nullopt;
        out.port = std::string(rest);
    }
    if (out.host.empty()) return std::nullopt;
    return out;
}

}  // namespace

std::size_t http_header_length(std::string_view received)
{
    const std::size_t end = received.find("\r\n\r\n");
    // 0 cannot be mistaken for a length, since a found end gives at least 4.
    return end == std::string_view::npos ? 0 : end + 4;
}

// Expects the header with its closing blank line, as measured by http_header_length. The result
// holds copies, so the receive buffer may be reused afterwards.
std::optional<HttpRequest> http_request_parse(std::string_view header)
{
    HttpRequest request;
    std::size_t line_end = header.find("\r\n");
    if (line_end == std::string_view::npos) return std::nullopt;
    const std::string_view line = header.substr(0, line_end);
    const std::size_t first_space = line.find(' ');
    const std::size_t last_space = line.rfind(' ');
    // Equal positions mean a single space, so a part is missing. In "GET /a HTTP/1.1" the spaces
    // are at 3 and 6, which makes the target the 2 characters from 4. Further spaces would end up
    // inside the target and are refused below.
    if (first_space == std::string_view::npos || first_space == last_space || !plain_text(line)) return std::nullopt;
    request.method = std::string(line.substr(0, first_space));
    std::string_view target = line.substr(first_space + 1, last_space - first_space - 1);
    const std::string_view version = line.substr(last_space + 1);
    if (version != "HTTP/1.1" && version != "HTTP/1.0") return std::nullopt;
    if (target.empty() || target.front() != '/' || target.find(' ') != std::string_view::npos) return std::nullopt;
    // "/a?x=1" becomes "/a"; percent escapes are left as sent.
    request.path = std::string(target.substr(0, std::min(target.find('?'), target.size())));

    std::size_t at = line_end + 2;
    bool host_seen = false;
    while (at < header.size()) {
        line_end = header.find("\r\n", at);
        if (line_end == std::string_view::npos) return std::nullopt;
        const std::string_view field = header.substr(at, line_end - at);
        // Moved on before the field is looked at, so every way round the loop makes progress.
        at = line_end + 2;
        if (field.empty()) break;
        const std::size_t colon = field.find(':');
        if (colon == std::string_view::npos || colon == 0 || !plain_text(field)) return std::nullopt;
        const std::string name = lower(field.substr(0, colon));
        // Refuses "Host : x" and a continuation line that begins with a blank, so a name is
        // matched only when it stands directly before its colon.
        if (name.find_first_of(" \t") != std::string::npos) return std::nullopt;
        const std::string value(trim(field.substr(colon + 1)));
        if (name == "host") {
            if (host_seen) return std::nullopt;  // two Hosts: which one was meant is not ours to guess
            host_seen = true;
            request.host = value;
        } else if (name == "origin") {
            request.origin = value;
        } else if (name == "upgrade") {
            request.upgrade = value;
        } else if (name == "connection") {
            request.connection = value;
        } else if (name == "sec-websocket-key") {
            request.ws_key = value;
        } else if (name == "sec-websocket-version") {
            request.ws_version = value;
        }
    }
    return request;
}

// Connection is a comma list, so each token is tested by itself: "keep-alive, Upgrade" gives
// "keep-alive", then " Upgrade", which matches once trimmed and lowered. Method, key and version
// are not looked at here.
bool http_wants_websocket(const HttpRequest& request)
{
    if (lower(request.upgrade) != "websocket") return false;
    std::string_view tokens = request.connection;
    while (!tokens.empty()) {
        const std::size_t comma = std::min(tokens.find(','), tokens.size());
        if (lower(trim(tokens.substr(0, comma))) == "upgrade") return true;
        // The last token has no comma, so comma equals the size and comma + 1 would run past the
        // end, which remove_prefix does not allow.
        tokens.remove_prefix(std::min(comma + 1, tokens.size()));
    }
    return false;
}

bool http_same_origin(std::string_view origin, std::string_view host)
{
    std::string_view default_port;
    const std::size_t scheme_end = origin.find("://");
    if (scheme_end == std::string_view::npos) return false;
    const std::string scheme_part = lower(origin.substr(0, scheme_end));
    if (scheme_part == "http") default_port = "80";
    else if (scheme_part == "https") default_port = "443";
    else return false;
    std::string_view rest = origin.substr(scheme_end + 3);
    if (rest.find_first_of("/?#@") != std::string_view::npos) return false;  // an Origin is scheme and authority only
    const auto from = authority_split(rest);
    const auto to = authority_split(host);
    if (!from || !to || from->host != to->host) return false;
    // A view into from or a literal; from lives until the return, so it stays valid.
    const std::string_view from_port = from->port.empty() ? default_port : std::string_view(from->port);
    // A Host with no port came through a front (a TLS proxy) on its scheme's own port.
    if (to->port.empty()) return from_port == default_port;
    return from_port == to->port;
}
