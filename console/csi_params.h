#pragma once
// The numeric parameters of a CSI sequence (ESC [ 1 ; 2 ...), collected a byte at a time.

#include <array>
#include <cstddef>

template <std::size_t N>
struct CsiParams {
    static constexpr int max_value = 9999;  // larger numbers are held at this
    static constexpr int empty = -1;        // a parameter with no digits

    std::array<int, N> params{};  // only the first param_count hold parameters
    int param_count = 0;
    bool in_param = false;  // the last byte was a digit

    void reset()
    {
        param_count = 0;
        in_param = false;
    }
    // Takes a digit; false when it would start a parameter past the last one held.
    bool digit(unsigned char b)
    {
        if (!in_param) {
            if (param_count == static_cast<int>(N))
                return false;
            params[static_cast<std::size_t>(param_count++)] = 0;
            in_param = true;
        }
        int& v = params[static_cast<std::size_t>(param_count - 1)];
        v = v * 10 + (b - '0');
        if (v > max_value)
            v = max_value;
        return true;
    }
    // Takes ';', which ends a parameter, or stands for an empty one; false when there is no room for it.
    bool separator()
    {
        const bool was_in_param = in_param;
        in_param = false;
        if (was_in_param)
            return true;
        if (param_count == static_cast<int>(N))
            return false;
        params[static_cast<std::size_t>(param_count++)] = empty;
        return true;
    }
    // At the final byte: "ESC [ 5 ;" ends with an empty parameter after the separator.
    void finish()
    {
        if (!in_param && param_count > 0 && param_count < static_cast<int>(N))
            params[static_cast<std::size_t>(param_count++)] = empty;
    }
    // A parameter, or fallback when it is missing or empty.
    int param(int i, int fallback) const
    {
        return (i < param_count && params[static_cast<std::size_t>(i)] >= 0) ? params[static_cast<std::size_t>(i)] : fallback;
    }
};
