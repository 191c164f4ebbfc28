// Fuzz target: any bytes read as a request header and an Origin parse without a fault,
// and a request taken keeps the shape the bridge relies on.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "web/bridge/http_request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::size_t length = http_header_length(text);
    if (length > text.size())
        std::abort();
    if (const auto request = http_request_parse(length ? text.substr(0, length) : text)) {
        if (request->path.empty() || request->path.front() != '/' || request->path.find('?') != std::string::npos)
            std::abort();
        http_wants_websocket(*request);
        http_same_origin(request->origin, request->host);
    }
    // The same bytes split at the first NUL as an Origin and a Host.
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos)
        http_same_origin(std::string_view(text).substr(0, nul), std::string_view(text).substr(nul + 1));
    return 0;
}
