#pragma once
// The reading log's lines: time, node, caller and event, one line each.

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

// Text from outside (a caller's name, a title) made safe for one log line:
// control bytes, line breaks and quotes replaced, code page 437 shown as UTF-8
// unless it already is UTF-8, cut at log_text_max characters.
std::string log_clean(std::string_view text);
inline constexpr std::size_t log_text_max = 100;

// Local time as ISO 8601 with its offset: 2026-12-22T15:04:05+01:00.
std::string log_timestamp(std::time_t when);

// One whole line, ending in LF; the visit's id (its process id) ends it:
//   STAMP node=N caller="NAME" EVENT visit=ID     (node=- and caller=- when unknown)
std::string log_line(std::string_view stamp, std::optional<int> node, std::string_view caller, std::string_view event,
                     long visit);

// A quoted value for an event: "TEXT", cleaned.
std::string log_quoted(std::string_view text);

// The events, as they follow the caller field.
// The start, with the rule that chose the character set and the caller's
// address when known: "start transport=T charset=C window=WxH [chosen-by=R] [from=ADDR]".
std::string log_event_start(std::string_view transport, std::string_view charset, int columns, int rows,
                            std::string_view chosen_by = {}, std::string_view from = {});
std::string log_event_section(char key, std::string_view label);
std::string log_event_article(std::string_view title, int pages_read, int page_count);
std::string log_event_ad(char letter);
std::string log_event_end(std::string_view how, long minutes_on);
