// A line with no telnet, for the web page's reader: the page's line never speaks it, so the
// engine never makes a TelnetLine there, and libtelnet is not linked; any use is a fault.

#include <cstdlib>

#include "console/telnet_line.h"

TelnetLine::TelnetLine(bool)
{
    std::abort();
}

TelnetLine::~TelnetLine() = default;

void TelnetLine::start(std::string&)
{
    std::abort();
}

void TelnetLine::receive(std::span<const unsigned char>, std::string&, std::string&)
{
    std::abort();
}

void TelnetLine::send(std::string_view, std::string&)
{
    std::abort();
}

bool TelnetLine::take_resize()
{
    std::abort();
}

bool TelnetLine::take_interrupt()
{
    std::abort();
}

std::optional<std::string> TelnetLine::take_terminal_type()
{
    std::abort();
}

std::optional<TelnetCharset> TelnetLine::take_charset()
{
    std::abort();
}
