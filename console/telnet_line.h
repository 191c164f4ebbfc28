#pragma once
// Telnet on the caller's socket (RFC 854, 856, 857, 858, 1073), spoken by libtelnet:
// the door offers ECHO, SUPPRESS-GO-AHEAD and BINARY and asks for NAWS, so the
// client goes into character mode; negotiation never reaches the keys.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "console/line.h"

struct telnet_t;
union telnet_event_t;

class TelnetLine {
public:
    TelnetLine();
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

private:
    static void on_event(telnet_t* t, telnet_event_t* ev, void* self);
    void take_data(std::string_view data);

    telnet_t* telnet_ = nullptr;
    std::string* keys_ = nullptr;
    std::string* wire_ = nullptr;
    bool after_cr_ = false;
    bool sb_overflow_ = false;  // a subnegotiation outgrew libtelnet's buffer: its rest is not keys
    bool resized_ = false;
    bool interrupted_ = false;
    WindowSize window_;
};
