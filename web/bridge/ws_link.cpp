// The wslay glue: socket reads and writes as its callbacks, a message bound, and what a close means.
#include "web/bridge/ws_link.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>
#include <wslay/wslay.h>

// Connects a wslay server context to a socket. WsLink::receive and send drive wslay, which calls
// back here to move bytes through the descriptor and to hand over finished messages, with the
// WsLink itself as the user pointer. Queued messages and closes leave only through later send
// calls. A blocked socket is reported as "would block" and does not fail the link, while end of
// stream and other socket errors do.
struct WsLinkGlue {
static ssize_t recv_callback(wslay_event_context_ptr ctx, std::uint8_t* buf, std::size_t len, int, void* user)
{
    auto* self = static_cast<WsLink*>(user);
    // Room is asked for before the early bytes too, so a full user holds back both sources. "Would
    // block" makes wslay stop reading without an error, and receive still returns true.
    if (self->callbacks_.has_room && !self->callbacks_.has_room(self->callbacks_.user)) {
        wslay_event_set_error(ctx, WSLAY_ERR_WOULDBLOCK);
        return -1;
    }
    if (!self->early_.empty()) {
        const std::size_t n = std::min(len, self->early_.size());
        self->early_.copy(reinterpret_cast<char*>(buf), n);
        self->early_.erase(0, n);
        // Swapping with a fresh string releases the buffer, which erase alone would keep for the
        // life of the link.
        if (self->early_.empty()) std::string().swap(self->early_);
        return static_cast<long>(n);
    }
    for (;;) {
        const ssize_t n = recv(self->fd_, buf, len, 0);
        if (n > 0) return n;
        if (n < 0 && errno == EINTR) continue;
        // A return of 0 means the peer closed its side; errno is not set then, so it is checked
        // only for negative results.
        wslay_event_set_error(ctx, n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? WSLAY_ERR_WOULDBLOCK
                                                                                    : WSLAY_ERR_CALLBACK_FAILURE);
        return -1;
    }
}

static ssize_t send_callback(wslay_event_context_ptr ctx, const std::uint8_t* data, std::size_t len, int flags, void* user)
{
    auto* self = static_cast<WsLink*>(user);
    for (;;) {
        // MSG_NOSIGNAL turns a write to a vanished peer into an error instead of SIGPIPE. MSG_MORE
        // lets the kernel join a frame's header with the payload that follows.
        const ssize_t n = ::send(self->fd_, data, len, MSG_NOSIGNAL | ((flags & WSLAY_MSG_MORE) ? MSG_MORE : 0));
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        wslay_event_set_error(ctx, errno == EAGAIN || errno == EWOULDBLOCK ? WSLAY_ERR_WOULDBLOCK
                                                                         : WSLAY_ERR_CALLBACK_FAILURE);
        return -1;
    }
}

static void message_callback(wslay_event_context_ptr, const wslay_event_on_msg_recv_arg* message, void* user)
{
    auto* self = static_cast<WsLink*>(user);
    // wslay reports control frames here as well; pings and closes are answered by wslay itself and
    // must not reach the user as messages.
    if (message->opcode == WSLAY_TEXT_FRAME || message->opcode == WSLAY_BINARY_FRAME)
        self->callbacks_.on_message(self->callbacks_.user, message->msg, message->msg_length);
}
};

WsLink::WsLink(int fd, WsLinkCallbacks callbacks, std::string early)
    : fd_(fd), callbacks_(callbacks), early_(std::move(early))
{
    wslay_event_callbacks wc{};
    wc.recv_callback = WsLinkGlue::recv_callback;
    wc.send_callback = WsLinkGlue::send_callback;
    wc.on_msg_recv_callback = WsLinkGlue::message_callback;
    // On failure ctx_ stays null, and the other methods pass it to wslay unchecked, so ok() must
    // be tested before they are used.
    if (wslay_event_context_server_init(&ctx_, &wc, this) != 0) {
        ctx_ = nullptr;
        return;
    }
    wslay_event_config_set_max_recv_msg_length(ctx_, ws_message_max);
}

WsLink::~WsLink()
{
    // Only the wslay context is freed; closing the socket is left to whoever supplied it.
    if (ctx_) wslay_event_context_free(ctx_);
}

bool WsLink::receive() { return wslay_event_recv(ctx_) == 0; }
bool WsLink::send() { return wslay_event_send(ctx_) == 0; }
bool WsLink::want_read() const { return wslay_event_want_read(ctx_) != 0; }
bool WsLink::want_write() const { return wslay_event_want_write(ctx_) != 0; }
bool WsLink::idle_output() const { return wslay_event_want_write(ctx_) == 0; }
bool WsLink::close_received() const { return wslay_event_get_close_received(ctx_) != 0; }
bool WsLink::close_sent() const { return wslay_event_get_close_sent(ctx_) != 0; }

void WsLink::queue_binary(const std::uint8_t* data, std::size_t length)
{
    const wslay_event_msg message{WSLAY_BINARY_FRAME, data, length};
    // wslay copies the bytes into its queue, so data may be reused once this returns.
    wslay_event_queue_msg(ctx_, &message);
}

void WsLink::queue_close(std::uint16_t status, std::string_view reason)
{
    wslay_event_queue_close(ctx_, status, reinterpret_cast<const std::uint8_t*>(reason.data()), reason.size());
}
