#pragma once
// The rules that choose a caller's character set, in their order, and the ones
// that decide without asking the caller anything.

#include <optional>
#include <string_view>

#include "console/output_encoder.h"

// Which rule chose: told (--charset), a board's dropfile, the locale, a board
// terminal type in TERM, a telnet client's terminal type or character set, the
// cursor question, nobody answering the questions, or no question to ask.
enum class CharsetRule : unsigned char { option, dropfile, locale, term, ttype, charset, cursor, no_answer, none };

struct CharsetChoice {
    Charset charset = Charset::cp437;
    CharsetRule by = CharsetRule::none;
};

// The rule's name in the reading log's chosen-by field.
std::string_view charset_rule_name(CharsetRule rule);

// The first rule that decides without a question: told; a UTF-8 locale on a
// terminal whose TERM is no board type (also under a board that converts UTF-8
// for its callers); a board's dropfile (code page 437, as its emulation means);
// another locale on a terminal; a board terminal type in TERM. nullopt: the
// caller is to be asked.
std::optional<CharsetChoice> charset_rule_first(std::optional<Charset> told, bool board, const CharsetEnvironment& env);
