#pragma once
// The time a caller has and how long a caller may sit idle, kept as deadlines.
// Pure: fed the clock, it does no I/O.

#include <optional>

#include "console/line.h"

// How long before a limit the caller hears a bell, when the limit is longer than this.
inline constexpr Millis limit_warning_ms = 60'000;

enum class LimitEvent : unsigned char { none, time_warning, time_up, idle_warning, idle_up };

class VisitLimits {
public:
    // No limit where nullopt. Times in steady-clock milliseconds.
    VisitLimits(Millis start, std::optional<Millis> time_limit, std::optional<Millis> idle_limit);

    // The nearest moment at which take_due has something to give.
    std::optional<Millis> deadline() const;
    // The earliest event due by now, marked as given; none when nothing is.
    LimitEvent take_due(Millis now);
    // A byte came from the caller: the idle clock starts again.
    void input(Millis now);

private:
    std::optional<Millis> time_end_;
    std::optional<Millis> time_warn_;  // cleared once given
    std::optional<Millis> idle_limit_;
    Millis idle_end_ = 0;
    std::optional<Millis> idle_warn_;  // cleared once given, set again by input
    void idle_arm(Millis from);
};
