#include "door/visit_limits.h"

VisitLimits::VisitLimits(Millis start, std::optional<Millis> time_limit, std::optional<Millis> idle_limit)
    : idle_limit_(idle_limit)
{
    if (time_limit) {
        time_end_ = start + *time_limit;
        if (*time_limit > limit_warning_ms)
            time_warn_ = *time_end_ - limit_warning_ms;
    }
    idle_arm(start);
}

void VisitLimits::idle_arm(Millis from)
{
    if (!idle_limit_)
        return;
    idle_end_ = from + *idle_limit_;
    idle_warn_.reset();
    if (*idle_limit_ > limit_warning_ms)
        idle_warn_ = idle_end_ - limit_warning_ms;
}

std::optional<Millis> VisitLimits::deadline() const
{
    std::optional<Millis> d = line_earliest(time_end_, time_warn_);
    if (idle_limit_)
        d = line_earliest(d, line_earliest(idle_end_, idle_warn_));
    return d;
}

LimitEvent VisitLimits::take_due(Millis now)
{
    const bool time_up = time_end_ && *time_end_ <= now;
    const bool idle_up = idle_limit_ && idle_end_ <= now;
    if (time_up && (!idle_up || *time_end_ <= idle_end_))
        return LimitEvent::time_up;
    if (idle_up)
        return LimitEvent::idle_up;
    if (time_warn_ && *time_warn_ <= now) {
        time_warn_.reset();
        return LimitEvent::time_warning;
    }
    if (idle_warn_ && *idle_warn_ <= now) {
        idle_warn_.reset();
        return LimitEvent::idle_warning;
    }
    return LimitEvent::none;
}

void VisitLimits::input(Millis now)
{
    idle_arm(now);
}
