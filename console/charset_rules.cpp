// The rules that decide a caller's character set without asking: told, the locale, a dropfile, TERM.
#include "console/charset_rules.h"

std::string_view charset_rule_name(CharsetRule rule)
{
    switch (rule) {
    case CharsetRule::option: return "option";
    case CharsetRule::dropfile: return "dropfile";
    case CharsetRule::locale: return "locale";
    case CharsetRule::term: return "term";
    case CharsetRule::ttype: return "ttype";
    case CharsetRule::charset: return "charset";
    case CharsetRule::cursor: return "cursor";
    case CharsetRule::no_answer: return "no-answer";
    case CharsetRule::none: return "default";
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return "default";
}

std::optional<CharsetChoice> charset_rule_first(std::optional<Charset> told, bool board, const CharsetEnvironment& env)
{
    if (told)
        return CharsetChoice{*told, CharsetRule::option};
    bool locale_set = false;
    // A variable that is null or empty counts as unset; one non-empty value among the three is
    // enough.
    for (const char* v : {env.lc_all, env.lc_ctype, env.lang})
        locale_set = locale_set || (v && *v);
    const bool locale_decides = env.output_is_terminal && locale_set;
    if (locale_decides && charset_choose(env) == Charset::utf8)
        return CharsetChoice{Charset::utf8, CharsetRule::locale};
    // Comes after the UTF-8 locale and before any other locale, so a board's caller gets UTF-8
    // only through that first test or by being told.
    if (board)
        return CharsetChoice{Charset::cp437, CharsetRule::dropfile};
    if (locale_decides)
        return CharsetChoice{Charset::cp437, CharsetRule::locale};
    // On a terminal this is reached only with no locale variable set, since a set one has already
    // decided above.
    if (env.output_is_terminal && env.term && charset_board_terminal(env.term))
        return CharsetChoice{Charset::cp437, CharsetRule::term};
    return std::nullopt;
}
