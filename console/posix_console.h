#pragma once
// The console on a POSIX host: standard output, standard input and /dev/tty.

#include <string>

#include "console/console.h"
#include "console/key_decoder.h"
#include "console/output_encoder.h"

class PosixConsole final : public ConsoleDevice {
public:
    // Sets up the terminal, the character set, the mirror and the signals.
    PosixConsole();
    ~PosixConsole() override;

    void output(std::string_view bytes) override;
    void discard_keys() override;
    Key next_key() override;
    LocalConsole& local() override { return local_; }
    [[noreturn]] void end_program() override;

    // Sends what is queued; write errors are ignored.
    void send();

private:
    // Reads what input there is, waiting at most timeout_ms (-1: for ever).
    // Returns false when input has ended.
    bool fill(int timeout_ms);

    bool decode_keys_ = false;  // standard input is a terminal
    bool mirror_ = false;       // standard output is the local display
    bool input_ended_ = false;  // end of input or a hung-up line: the caller has gone
    int tty_fd_ = -1;
    Charset charset_ = Charset::cp437;
    std::string pending_;   // queued for standard output, already encoded
    std::string raw_keys_;  // keys from a line that is no terminal, oldest first
    std::size_t raw_next_ = 0;
    KeyDecoder decoder_;
    LocalConsole local_;
};
