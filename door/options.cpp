#include "door/options.h"

#include <array>
#include <climits>
#include <string_view>

#include "door/duration.h"
#include "door/whole_number.h"

namespace {

enum class Opt : unsigned char { help, version, charset, telnet, dropfile, socket, time_limit, idle, log };

struct OptionRule {
    std::string_view name;
    Opt opt;
    bool takes_value;
};

constexpr std::array<OptionRule, 9> option_rules = {{
    {"help", Opt::help, false},
    {"version", Opt::version, false},
    {"charset", Opt::charset, true},
    {"telnet", Opt::telnet, true},
    {"dropfile", Opt::dropfile, true},
    {"socket", Opt::socket, true},
    {"time-limit", Opt::time_limit, true},
    {"idle", Opt::idle, true},
    {"log", Opt::log, true},
}};

const OptionRule* rule_find(std::string_view name)
{
    for (const OptionRule& s : option_rules)
        if (s.name == name)
            return &s;
    return nullptr;
}

std::string usage_fault(std::string_view what)
{
    return "quillpost: " + std::string(what) + " (see quillpost --help)";
}

// Stores one option's value; returns a fault, or empty.
std::string option_apply(Opt opt, std::string_view name, std::string_view value, DoorOptions& o)
{
    const auto bad = [&](std::string_view what) {
        return usage_fault("--" + std::string(name) + ": " + std::string(what) + " '" + std::string(value) + "'");
    };
    switch (opt) {
    case Opt::help: o.help = true; break;
    case Opt::version: o.version = true; break;
    case Opt::charset:
        if (value == "auto") o.charset.reset();
        else if (value == "cp437") o.charset = Charset::cp437;
        else if (value == "utf8") o.charset = Charset::utf8;
        else return bad("not auto, cp437 or utf8:");
        break;
    case Opt::telnet:
        if (value == "auto") o.telnet = TelnetMode::automatic;
        else if (value == "on") o.telnet = TelnetMode::on;
        else if (value == "off") o.telnet = TelnetMode::off;
        else return bad("not auto, on or off:");
        break;
    case Opt::dropfile:
        if (value.empty()) return bad("no file named:");
        o.dropfile = value;
        break;
    case Opt::socket:
        if (const auto fd = whole_number(value, 999'999'999))
            o.socket_fd = static_cast<int>(*fd);
        else
            return bad("not a descriptor number:");
        break;
    case Opt::time_limit:
    case Opt::idle: {
        const auto seconds = duration_parse(value);
        if (!seconds) return bad("not a duration such as 90s or 10m:");
        if (opt == Opt::idle)
            o.idle_s = *seconds;
        else
            o.time_limit_s = *seconds ? seconds : std::nullopt;  // 0 turns the limit off, as for --idle
        break;
    }
    case Opt::log:
        if (value.empty()) return bad("no file named:");
        o.log_path = value;
        break;
    }
    return {};
}

}  // namespace

OptionsParse options_parse(int argc, const char* const* argv)
{
    OptionsParse r;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h") {
            r.options.help = true;
            continue;
        }
        if (arg == "--")
            break;  // what follows is the board's
        if (arg.substr(0, 2) != "--")
            continue;  // "/0" and the board's own arguments
        std::string_view name = arg.substr(2);
        std::optional<std::string_view> value;
        if (const auto eq = name.find('='); eq != std::string_view::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        const OptionRule* rule = rule_find(name);
        if (!rule) {
            r.error = usage_fault("unknown option '" + std::string(arg) + "'");
            return r;
        }
        if (!rule->takes_value && value) {
            r.error = usage_fault("--" + std::string(name) + " takes no value");
            return r;
        }
        if (rule->takes_value && !value) {
            if (i + 1 >= argc) {
                r.error = usage_fault("--" + std::string(name) + " needs a value");
                return r;
            }
            value = argv[++i];
        }
        r.error = option_apply(rule->opt, name, value.value_or(""), r.options);
        if (!r.error.empty())
            return r;
    }
    return r;
}
