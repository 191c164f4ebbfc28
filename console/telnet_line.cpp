#include "console/telnet_line.h"

#include <algorithm>
#include <utility>

#include <libtelnet.h>

namespace {

constexpr unsigned char telopt_charset = 42;  // RFC 2066
constexpr char charset_request = 1, charset_accepted = 2, charset_rejected = 3;
// The door's request: the sets it can send, UTF-8 first.
constexpr std::string_view charset_request_sub = "\x01;UTF-8;IBM437;CP437";
// Longest terminal type kept; a longer name is cut.
constexpr std::size_t terminal_type_max = 40;

// What the door does for each option (us) and lets the client do (him).
const telnet_telopt_t door_options[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};
// The same, and the client's terminal type and character set asked.
const telnet_telopt_t door_options_asking[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_TTYPE, TELNET_WONT, TELNET_DO},
    {telopt_charset, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

}  // namespace

TelnetLine::TelnetLine(bool ask_terminal)
    : ask_terminal_(ask_terminal),
      telnet_(telnet_init(ask_terminal ? door_options_asking : door_options, &TelnetLine::on_event, 0, this))
{
}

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
    if (ask_terminal_) {
        telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_TTYPE);
        telnet_negotiate(telnet_, TELNET_WILL, telopt_charset);
    }
    wire_ = nullptr;
}

void TelnetLine::receive(std::span<const unsigned char> bytes, std::string& keys, std::string& wire)
{
    if (!telnet_)
        return;
    keys_ = &keys;
    wire_ = &wire;
    watch_refusals(bytes);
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

std::optional<std::string> TelnetLine::take_terminal_type()
{
    return std::exchange(terminal_type_, std::nullopt);
}

std::optional<TelnetCharset> TelnetLine::take_charset()
{
    return std::exchange(charset_, std::nullopt);
}

void TelnetLine::watch_refusals(std::span<const unsigned char> bytes)
{
    for (const unsigned char b : bytes) {
        switch (refusal_state_) {
        case Refusal::data:
            if (b == TELNET_IAC)
                refusal_state_ = Refusal::iac;
            break;
        case Refusal::sub:
            if (b == TELNET_IAC)
                refusal_state_ = Refusal::sub_iac;
            break;
        case Refusal::sub_iac:
            if (b == TELNET_IAC) {  // a doubled 0xFF inside it
                refusal_state_ = Refusal::sub;
                break;
            }
            [[fallthrough]];  // SE, or a command that ends it
        case Refusal::iac:
            refusal_state_ = b == TELNET_WONT || b == TELNET_DONT ? Refusal::option
                             : b == TELNET_SB                     ? Refusal::sub
                                                                  : Refusal::data;
            refusal_command_ = b;
            break;
        case Refusal::option:
            refusal_state_ = Refusal::data;
            if (refusal_command_ == TELNET_WONT && b == TELNET_TELOPT_NAWS)
                window_refused_ = true;
            if (ask_terminal_ && refusal_command_ == TELNET_WONT && b == TELNET_TELOPT_TTYPE && !type_told_) {
                type_told_ = true;
                terminal_type_ = std::string();
            }
            if (ask_terminal_ && refusal_command_ == TELNET_DONT && b == telopt_charset && !charset_offered_)
                answer_charset(TelnetCharset::refused);
            break;
        }
    }
}

void TelnetLine::answer_charset(TelnetCharset answer)
{
    if (charset_answered_)
        return;  // the first answer holds
    charset_answered_ = true;
    charset_ = answer;
}

void TelnetLine::take_charset_sub(std::string_view sub)
{
    if (sub.empty())
        return;
    const char command = sub[0];
    sub.remove_prefix(1);
    if (command == charset_accepted) {
        const auto named = charset_named(sub);
        answer_charset(!named ? TelnetCharset::refused
                              : *named == Charset::utf8 ? TelnetCharset::utf8 : TelnetCharset::cp437);
    } else if (command == charset_rejected) {
        answer_charset(TelnetCharset::refused);
    } else if (command == charset_request) {
        // The client's own list: "[TTABLE]" and a version byte may come first, then a separator and the names.
        constexpr std::string_view ttable = "[TTABLE]";
        if (sub.substr(0, ttable.size()) == ttable)
            sub.remove_prefix(std::min(sub.size(), ttable.size() + 1));
        std::optional<std::string_view> taken;
        if (!sub.empty()) {
            const char separator = sub[0];
            std::string_view rest = sub.substr(1);
            while (!taken && !rest.empty()) {
                const std::string_view name = rest.substr(0, rest.find(separator));
                rest.remove_prefix(std::min(rest.size(), name.size() + 1));
                if (charset_named(name))
                    taken = name;
            }
        }
        std::string reply(1, taken ? charset_accepted : charset_rejected);
        if (taken)
            reply += *taken;
        telnet_subnegotiation(telnet_, telopt_charset, reply.data(), reply.size());
        if (!taken)
            answer_charset(TelnetCharset::refused);
        else
            answer_charset(*charset_named(*taken) == Charset::utf8 ? TelnetCharset::utf8 : TelnetCharset::cp437);
    }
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

void TelnetLine::on_event(telnet_t* t, telnet_event_t* ev, void* self)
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
    case TELNET_EV_WILL:
        if (line.ask_terminal_ && ev->neg.telopt == TELNET_TELOPT_TTYPE)
            telnet_ttype_send(t);
        if (ev->neg.telopt == telopt_charset)
            line.charset_offered_ = true;  // its request follows
        break;
    case TELNET_EV_DO:
        if (line.ask_terminal_ && ev->neg.telopt == telopt_charset)
            telnet_subnegotiation(t, telopt_charset, charset_request_sub.data(), charset_request_sub.size());
        break;
    case TELNET_EV_TTYPE:
        if (line.ask_terminal_ && ev->ttype.cmd == TELNET_TTYPE_IS && ev->ttype.name && !line.type_told_) {
            line.type_told_ = true;  // the first name is the one: later ones are the client's other names
            line.terminal_type_ = std::string(std::string_view(ev->ttype.name).substr(0, terminal_type_max));
        }
        break;
    case TELNET_EV_SUBNEGOTIATION:
        if (line.ask_terminal_ && ev->sub.telopt == telopt_charset)
            line.take_charset_sub({ev->sub.buffer, ev->sub.size});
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
