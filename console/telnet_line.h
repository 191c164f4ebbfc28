#pragma once
// Telnet on the caller's line (RFC 854, 856, 857, 858, 1073), spoken by libtelnet:
// the door offers ECHO, SUPPRESS-GO-AHEAD and BINARY and asks for NAWS, so the
// client goes into character mode; negotiation never reaches the keys. Asked to,
// it also asks the client's terminal type (RFC 1091) and character set (RFC 2066).

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "console/charset_probe.h"
#include "console/line.h"

struct telnet_t;
union telnet_event_t;

class TelnetLine {
public:
    // ask_terminal: the client's terminal type and character set are asked too.
    explicit TelnetLine(bool ask_terminal = false);
    ~TelnetLine();
    TelnetLine(const TelnetLine&) = delete;
    TelnetLine& operator=(const TelnetLine&) = delete;

    // Appends the door's opening offers to wire.
    void start(std::string& wire);
    // Bytes from the socket: the caller's keys are appended to keys (CR NUL and
    // CR LF as one CR), answers to negotiation to wire.
    void receive(std::span<const unsigned char> bytes, std::string& keys, std::string& wire);
    // Bytes for the caller, every 0xFF doubled, appended to wire.
    void send(std::string_view bytes, std::string& wire);

    // The window size the client last reported (0 x 0: none yet).
    WindowSize window() const { return window_; }
    // Whether a new window size came since the last call.
    bool take_resize();
    // Whether the client sent Interrupt Process since the last call.
    bool take_interrupt();
    // Whether the client said it will not report its window.
    bool window_refused() const { return window_refused_; }
    // The client's terminal type (empty: it will not tell), once, when it came since the last call.
    std::optional<std::string> take_terminal_type();
    // The client's answer to the character set question, once, when it came since the last call.
    std::optional<TelnetCharset> take_charset();

private:
    static void on_event(telnet_t* t, telnet_event_t* ev, void* self);
    void take_data(std::string_view data);
    // A CHARSET subnegotiation from the client: its answer to ours, or a request of its own, answered.
    void take_charset_sub(std::string_view sub);
    void answer_charset(TelnetCharset answer);
    // Follows the client's bytes for its refusals (WONT, DONT), which libtelnet
    // keeps to itself when they answer the door's own request.
    void watch_refusals(std::span<const unsigned char> bytes);

    bool ask_terminal_;
    telnet_t* telnet_ = nullptr;
    std::string* keys_ = nullptr;
    std::string* wire_ = nullptr;
    bool after_cr_ = false;
    bool sb_overflow_ = false;  // a subnegotiation outgrew libtelnet's buffer: its rest is not keys
    bool resized_ = false;
    bool interrupted_ = false;
    bool window_refused_ = false;
    bool charset_offered_ = false;  // the client offered to negotiate the character set itself
    bool charset_answered_ = false;
    bool type_told_ = false;
    enum class Refusal : unsigned char { data, iac, option, sub, sub_iac };
    Refusal refusal_state_ = Refusal::data;
    unsigned char refusal_command_ = 0;
    std::optional<std::string> terminal_type_;
    std::optional<TelnetCharset> charset_;
    WindowSize window_;
};
