#pragma once
// Finds a caller's character set from the answers to the questions asked at the
// start: a telnet client's TERMINAL-TYPE and CHARSET (RFC 1091, 2066), and where
// one test character left the cursor. Pure: fed answers and the time.

#include <optional>
#include <string_view>

#include "console/charset_rules.h"
#include "console/key_decoder.h"

// How long the questions are waited for, from the moment they are asked.
inline constexpr Millis charset_wait_ms = 300;

// The cursor question: from column 1, one two-byte UTF-8 character (é; in code
// page 437 the two glyphs ├⌐), the cursor position report asked for (CSI 6n),
// then the cells it took blanked and the cursor at column 1 again.
inline constexpr std::string_view cursor_question = "\r\xC3\xA9\x1b[6n\r  \r";

// A telnet client's answer to the character set question.
enum class TelnetCharset : unsigned char { utf8, cp437, refused };

// The set a name given in a CHARSET subnegotiation means (UTF-8; IBM437,
// CP437 and their aliases), in any case, with or without dashes; nullopt for any other.
std::optional<Charset> charset_named(std::string_view name);

class CharsetProbe {
public:
    // The questions are asked at now: the cursor's, and with telnet its two.
    void begin(Millis now, bool telnet);
    // Telnet began after the questions were asked: its two are asked now, in the same wait.
    void telnet_begun();
    // A telnet client's terminal type; empty: it will not tell.
    void terminal_type(std::string_view name);
    void telnet_charset(TelnetCharset answer);
    // The cursor's position after the test character; 0 for a reply that could not be read.
    void cursor_report(int row, int column);

    // Whether an answer that could still decide is awaited at now.
    bool open(Millis now) const;
    // When the wait ends at the latest; nullopt before begin.
    std::optional<Millis> deadline() const;
    // The character set the answers so far choose, and which answer chose it.
    CharsetChoice choice() const;

private:
    enum class Answer : unsigned char { not_asked, awaited, utf8, cp437, unclear };
    static bool decides(Answer a) { return a == Answer::utf8 || a == Answer::cp437; }

    bool begun_ = false;
    Millis asked_at_ = 0;
    Answer ttype_ = Answer::not_asked;
    Answer charset_ = Answer::not_asked;
    Answer cursor_ = Answer::not_asked;
};
