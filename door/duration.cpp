#include "door/duration.h"

std::optional<long> duration_parse(std::string_view text)
{
    long unit = 60;
    if (!text.empty() && (text.back() == 's' || text.back() == 'm')) {
        unit = text.back() == 's' ? 1 : 60;
        text.remove_suffix(1);
    }
    if (text.empty())
        return std::nullopt;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        if (value * unit > duration_max_seconds)
            return std::nullopt;
    }
    return value * unit;
}

std::string duration_words(long seconds)
{
    const bool minutes = seconds != 0 && seconds % 60 == 0;
    const long count = minutes ? seconds / 60 : seconds;
    return std::to_string(count) + (minutes ? " minute" : " second") + (count == 1 ? "" : "s");
}
