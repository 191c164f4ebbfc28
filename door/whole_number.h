#pragma once
// Whole numbers as door files and options write them: decimal digits alone.

#include <optional>
#include <string_view>

// The value the digits spell, held at max when it is larger, however many
// digits there are; nullopt when there are none or any is not a digit.
constexpr std::optional<long> whole_number_at_most(std::string_view digits, long max)
{
    if (digits.empty())
        return std::nullopt;
    long value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        if (value < max)
            value = value * 10 + (c - '0');
    }
    return value < max ? value : max;
}

// The value the digits spell, when there is at least one, all are digits and
// the value is at most max; nullopt for anything else (signs, spaces, overflow).
constexpr std::optional<long> whole_number(std::string_view digits, long max)
{
    const auto value = whole_number_at_most(digits, max + 1);
    return value && *value <= max ? value : std::nullopt;
}
