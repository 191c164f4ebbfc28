#pragma once
// One WebSocket on a non-blocking socket, framed by wslay: messages in to a sink, binary messages out.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct wslay_event_context;

// The largest message a tab may send; a larger one is refused before it is buffered (close 1009).
inline constexpr std::size_t ws_message_max = 4096;

// Where a link delivers what it receives: the user's pointer and two calls.
struct WsLinkCallbacks {
    void* user = nullptr;
    // A whole text or binary message from the peer.
    void (*on_message)(void* user, const std::uint8_t* data, std::size_t length) = nullptr;
    // Whether the user can take another message now; when not, the link leaves the socket unread.
    bool (*has_room)(void* user) = nullptr;
};

class WsLink {
public:
    // early holds bytes that came after the upgrade request, read before the socket.
    WsLink(int fd, WsLinkCallbacks callbacks, std::string early);
    ~WsLink();
    WsLink(const WsLink&) = delete;
    WsLink& operator=(const WsLink&) = delete;

    bool ok() const { return ctx_ != nullptr; }
    // Reads and sends what the socket allows; false once the connection failed (the peer is gone).
    bool receive();
    bool send();
    bool want_read() const;
    bool want_write() const;
    // Nothing of a message or a close is waiting to go out.
    bool idle_output() const;
    bool close_received() const;
    bool close_sent() const;
    void queue_binary(const std::uint8_t* data, std::size_t length);
    void queue_close(std::uint16_t status, std::string_view reason);

private:
    friend struct WsLinkGlue;  // wslay's callbacks, with wslay's own types

    int fd_;
    WsLinkCallbacks callbacks_;
    std::string early_;
    wslay_event_context* ctx_ = nullptr;
};
