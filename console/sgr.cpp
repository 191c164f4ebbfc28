/*
 * Turns a change of pen into SGR codes, naming only what differs. sgr_params compares two pens and
 * returns nothing when adding codes cannot make the step. attribute_sequence begins with a reset,
 * so it needs no knowledge of what the display showed before.
 */
#include "console/sgr.h"

#include "console/ansi_display.h"

std::optional<std::string> sgr_params(Pen from, Pen to)
{
    const bool to_fg_default = to.colours & default_foreground;
    const bool to_bg_default = to.colours & default_background;
    const bool from_fg_default = from.colours & default_foreground;
    const bool from_bg_default = from.colours & default_background;
    const int from_fg = attribute_foreground(from.attr), to_fg = attribute_foreground(to.attr);
    const int from_bg = attribute_background(from.attr), to_bg = attribute_background(to.attr);
    // The codes added below only switch bold and blink on, so losing either takes a reset.
    if (((from.attr & bold_bit) && !(to.attr & bold_bit)) || ((from.attr & blink_bit) && !(to.attr & blink_bit)))
        return std::nullopt;
    if ((to_fg_default && !from_fg_default) || (to_bg_default && !from_bg_default))
        return std::nullopt;
    if ((to_fg_default && to_fg != from_fg) || (to_bg_default && to_bg != from_bg))
        return std::nullopt;  // a default colour that no reset gives: not a display's state
    std::string p;
    auto add = [&](const std::string& code) {
        if (!p.empty())
            p += ';';
        p += code;
    };
    if ((to.attr & bold_bit) && !(from.attr & bold_bit))
        add("1");
    if ((to.attr & blink_bit) && !(from.attr & blink_bit))
        add("5");
    // Leaving the default sends a code even when the numbers match, since a display's own default
    // may look different: default 7 to explicit 7 still adds one.
    if (!to_fg_default && (from_fg_default || from_fg != to_fg))
        add(std::string{'3', static_cast<char>('0' + pc_colour(to_fg))});
    if (!to_bg_default && (from_bg_default || from_bg != to_bg))
        add(std::string{'4', static_cast<char>('0' + pc_colour(to_bg))});
    return p;
}

std::string attribute_sequence(Attribute attr, ColourSource colours)
{
    const Pen reset{};
    // A colour marked as the display's default counts as one only where a reset gives it.
    if (attribute_foreground(attr) != attribute_foreground(reset.attr))
        colours &= static_cast<ColourSource>(~default_foreground);
    if (attribute_background(attr) != attribute_background(reset.attr))
        colours &= static_cast<ColourSource>(~default_background);
    // The dereference relies on the masking above: a default mark left on a colour unlike the
    // reset's would make sgr_params return nothing.
    const std::string p = *sgr_params(reset, {attr, colours});
    return p.empty() ? "\x1b[0m" : "\x1b[0;" + p + "m";
}
