#pragma once
// The SGR sequences that set a PC attribute on an ANSI display: one piece for the local display and qpc.

#include <optional>
#include <string>

#include "console/screen_grid.h"

inline constexpr Attribute bold_bit = 0x08;
inline constexpr Attribute blink_bit = 0x80;

constexpr int attribute_foreground(Attribute a) { return a & 0x07; }  // without the bold bit
constexpr int attribute_background(Attribute a) { return (a >> 4) & 0x07; }

// The colours a cell is drawn with, and where each came from; a display fresh from a reset shows Pen{}.
struct Pen {
    Attribute attr = default_attribute;
    ColourSource colours = default_colours;
    friend bool operator==(const Pen&, const Pen&) = default;
};

// The SGR parameters that take a display from `from` to `to` without a reset ("1;31", "" when
// nothing changes), or nothing when only a reset can: bold or blink to drop, a colour to give
// back to the display's default, or a default colour that no reset gives.
std::optional<std::string> sgr_params(Pen from, Pen to);

// The whole sequence that sets a PC attribute from any state: a reset, written as 0, then the
// parameters ("\x1b[0;1;31m", "\x1b[0m"); a colour that came from a reset is left to the
// display's default, and one marked so that no reset gives is sent as a colour code.
std::string attribute_sequence(Attribute attr, ColourSource colours = 0);
