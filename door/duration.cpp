#include "door/duration.h"

#include "door/whole_number.h"

std::optional<long> duration_parse(std::string_view text)
{
    long unit = 60;
    if (!text.empty() && (text.back() == 's' || text.back() == 'm')) {
        unit = text.back() == 's' ? 1 : 60;
        text.remove_suffix(1);
    }
    const auto value = whole_number(text, duration_max_seconds / unit);
    if (!value)
        return std::nullopt;
    return *value * unit;
}

std::string duration_words(long seconds)
{
    const bool minutes = seconds != 0 && seconds % 60 == 0;
    const long count = minutes ? seconds / 60 : seconds;
    return std::to_string(count) + (minutes ? " minute" : " second") + (count == 1 ? "" : "s");
}
