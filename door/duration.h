#pragma once
// Durations a sysop gives on the command line: "90s", "10m", a bare number of minutes.

#include <optional>
#include <string>
#include <string_view>

// The longest duration taken: a year, in seconds.
inline constexpr long duration_max_seconds = 366L * 24 * 60 * 60;

// Seconds for "90s", "10m" or "10" (minutes); nullopt for anything else
// (empty, signs, fractions, other units, more than duration_max_seconds).
std::optional<long> duration_parse(std::string_view text);

// A duration as the caller reads it: "10 minutes", "1 minute", "90 seconds".
std::string duration_words(long seconds);
