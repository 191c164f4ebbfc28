// The answers to the start's questions, weighed: telnet's character set, then its terminal type, then the cursor.
#include "console/charset_probe.h"

#include <cctype>
#include <string>

std::optional<Charset> charset_named(std::string_view name)
{
    std::string plain;
    // The cast keeps tolower defined for bytes from 0x80 up, which may be negative as char.
    // "CP_437" becomes "cp437" here.
    for (const char c : name.substr(0, 40))
        if (c != '-' && c != '_' && c != ' ')
            plain += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (plain == "utf8")
        return Charset::utf8;
    for (const std::string_view alias : {"ibm437", "cp437", "437", "cspc8codepage437"})
        if (plain == alias)
            return Charset::cp437;
    return std::nullopt;
}

void CharsetProbe::begin(Millis now, bool telnet)
{
    begun_ = true;
    asked_at_ = now;
    cursor_ = Answer::awaited;
    if (telnet)
        telnet_begun();
}

void CharsetProbe::telnet_begun()
{
    // Only a question not yet asked becomes awaited, so a second call keeps answers already in.
    // asked_at_ stays as it was, and the wait is not extended.
    if (ttype_ == Answer::not_asked)
        ttype_ = Answer::awaited;
    if (charset_ == Answer::not_asked)
        charset_ = Answer::awaited;
}

void CharsetProbe::terminal_type(std::string_view name)
{
    // Counts only while awaited, so the first answer stands. A terminal type can speak for code
    // page 437 but never for UTF-8.
    if (ttype_ == Answer::awaited)
        ttype_ = charset_board_terminal(name, true) ? Answer::cp437 : Answer::unclear;
}

void CharsetProbe::telnet_charset(TelnetCharset answer)
{
    if (charset_ != Answer::awaited)
        return;
    // A refusal becomes unclear: it ends the wait for this answer without deciding anything.
    charset_ = answer == TelnetCharset::utf8    ? Answer::utf8
               : answer == TelnetCharset::cp437 ? Answer::cp437
                                                : Answer::unclear;
}

void CharsetProbe::cursor_report(int, int column)
{
    if (cursor_ != Answer::awaited)
        return;
    // From column 1: one cell for the one UTF-8 character, two for its bytes as code page 437.
    cursor_ = column == 2 ? Answer::utf8 : column == 3 ? Answer::cp437 : Answer::unclear;
}

bool CharsetProbe::open(Millis now) const
{
    if (!begun_ || now >= asked_at_ + charset_wait_ms)
        return false;
    if (decides(charset_))
        return false;  // the client said so itself
    // The character set answer outranks the terminal type, so a type that already decides must
    // still wait for it. With a board type in at 50 ms and no character set answer, this stays
    // true until that answer comes or 300 ms have passed.
    if (ttype_ == Answer::awaited || charset_ == Answer::awaited)
        return true;
    if (decides(ttype_))
        return false;
    return cursor_ == Answer::awaited;
}

std::optional<Millis> CharsetProbe::deadline() const
{
    if (!begun_)
        return std::nullopt;
    return asked_at_ + charset_wait_ms;
}

CharsetChoice CharsetProbe::choice() const
{
    const auto charset_of = [](Answer a) { return a == Answer::utf8 ? Charset::utf8 : Charset::cp437; };
    if (decides(charset_))
        return {charset_of(charset_), CharsetRule::charset};
    if (decides(ttype_))
        return {charset_of(ttype_), CharsetRule::ttype};
    if (decides(cursor_))
        return {charset_of(cursor_), CharsetRule::cursor};
    // Once begun, no_answer also covers answers that came but were all unclear.
    return {Charset::cp437, begun_ ? CharsetRule::no_answer : CharsetRule::none};
}
