#include "console/telnet_line.h"

#include <libtelnet.h>

namespace {

// What the door does for each option (us) and lets the client do (him).
const telnet_telopt_t door_options[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};

}  // namespace

TelnetLine::TelnetLine() : telnet_(telnet_init(door_options, &TelnetLine::on_event, 0, this)) {}

TelnetLine::~TelnetLine()
{
    if (telnet_)
        telnet_free(telnet_);
}

void TelnetLine::start(std::string& wire)
{
    if (!telnet_)
        return;
    wire_ = &wire;
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
    telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_NAWS);
    wire_ = nullptr;
}

void TelnetLine::receive(std::span<const unsigned char> bytes, std::string& keys, std::string& wire)
{
    if (!telnet_)
        return;
    keys_ = &keys;
    wire_ = &wire;
    telnet_recv(telnet_, reinterpret_cast<const char*>(bytes.data()), bytes.size());
    keys_ = nullptr;
    wire_ = nullptr;
}

void TelnetLine::send(std::string_view bytes, std::string& wire)
{
    if (!telnet_)
        return;
    wire_ = &wire;
    telnet_send(telnet_, bytes.data(), bytes.size());
    wire_ = nullptr;
}

bool TelnetLine::take_resize()
{
    const bool was = resized_;
    resized_ = false;
    return was;
}

bool TelnetLine::take_interrupt()
{
    const bool was = interrupted_;
    interrupted_ = false;
    return was;
}

void TelnetLine::take_data(std::string_view data)
{
    for (const char c : data) {
        if (after_cr_ && (c == '\0' || c == '\n')) {
            after_cr_ = false;  // CR NUL and CR LF are the one key Enter
            continue;
        }
        after_cr_ = c == '\r';
        keys_->push_back(c);
    }
}

void TelnetLine::on_event(telnet_t*, telnet_event_t* ev, void* self)
{
    TelnetLine& line = *static_cast<TelnetLine*>(self);
    // A command from the client (an answer to it is one too) ends an overlong subnegotiation.
    if (ev->type != TELNET_EV_DATA && ev->type != TELNET_EV_WARNING && line.keys_)
        line.sb_overflow_ = false;
    switch (ev->type) {
    case TELNET_EV_DATA:
        if (line.keys_ && !line.sb_overflow_)
            line.take_data({ev->data.buffer, ev->data.size});
        break;
    case TELNET_EV_SEND:
        if (line.wire_)
            line.wire_->append(ev->data.buffer, ev->data.size);
        break;
    case TELNET_EV_IAC:
        if (ev->iac.cmd == TELNET_IP)
            line.interrupted_ = true;
        break;
    case TELNET_EV_WARNING:
        // libtelnet gives up buffering an overlong subnegotiation and hands on its
        // rest as data, up to the next command. Its 0.21 leaves errcode unset (not
        // to be read), so the function that gave up tells it.
        if (ev->error.func && std::string_view(ev->error.func) == "_buffer_byte")
            line.sb_overflow_ = true;
        break;
    case TELNET_EV_SUBNEGOTIATION:
        if (ev->sub.telopt == TELNET_TELOPT_NAWS && ev->sub.size >= 4) {
            const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(ev->sub.buffer[i]); };
            line.window_ = WindowSize{byte(0) << 8 | byte(1), byte(2) << 8 | byte(3)};
            line.resized_ = true;
        }
        break;
    default:
        break;  // negotiation is libtelnet's; warnings and errors leave the bytes unread
    }
}
