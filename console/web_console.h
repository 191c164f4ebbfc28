#pragma once
// The console in a web page: keys from the page's terminal, bytes back to it,
// the page's clock, and the same terminal as the local display.

#include <string>

#include "console/console.h"
#include "console/key_decoder.h"
#include "console/line.h"

class WebConsole final : public ConsoleDevice {
public:
    // local_display: a descriptor whose writes reach the page's terminal beside the line (-1: none).
    explicit WebConsole(int local_display);

    void output(std::string_view bytes) override;
    void discard_keys() override;
    Key next_key() override;
    LocalConsole& local() override { return local_; }
    [[noreturn]] void end_program(EndReason why) override;

    // Hands what is queued to the page.
    void send();

private:
    // Feeds the decoder every byte the page holds now; false when the page closed the line.
    bool take_input();

    std::string pending_;  // queued for the page, already UTF-8
    KeyDecoder decoder_;
    LocalConsole local_;
    bool closed_ = false;  // the page closed the line: the caller has gone
};
