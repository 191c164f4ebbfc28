// Reading the bridge's options; durations are checked as the reader checks them.
#include "web/bridge/bridge_options.h"

#include <string_view>

#include "door/duration.h"
#include "door/whole_number.h"


// QUILLPOST_WEB_SITE must be a string literal: it is joined to its neighbours at compile time, so
// the help names the same folder bridge_options_parse starts from.
const char* bridge_usage()
{
    return "usage: quillpost-web [OPTION]...\n"
           "Serves the Quillpost web edition: the page's files and one reader per WebSocket.\n"
           "  --address ADDR      the address to listen on (default 127.0.0.1)\n"
           "  --port PORT         the port to listen on (default 8080; 0: any free port)\n"
           "  --maxforks N        at most N readers at once; a further tab is told busy (default 16)\n"
           "  --reader PROGRAM    the reader to run for each tab (default quillpost, from PATH)\n"
           "  --site DIR          the folder of the page's files (default " QUILLPOST_WEB_SITE ")\n"
           "  --log FILE          passed to every reader: its reading log\n"
           "  --idle D            passed to every reader: its idle limit (90s, 10m, 10)\n"
           "  --time-limit D      passed to every reader: the length of a visit\n"
           "  -h, --help          this text\n";
}

// Stops at the first unknown argument or missing value and returns with error set, the options
// then being only partly filled. Ranges are checked after the loop, so when an option is repeated
// only its last value counts and is judged.
BridgeOptionsParse bridge_options_parse(int argc, const char* const* argv)
{
    BridgeOptionsParse out;
    BridgeOptions& o = out.options;
    o.site = QUILLPOST_WEB_SITE;
    struct Valued {
        std::string_view name;
        std::string* field;
    };
    // Kept as text until the loop ends because the table's fields all point to strings; while it
    // is empty, the 16 from BridgeOptions stands.
    std::string maxforks;
    const Valued valued[] = {
        {"--address", &o.address}, {"--port", &o.port},      {"--maxforks", &maxforks},
        {"--reader", &o.reader},   {"--site", &o.site},      {"--log", &o.log},
        {"--idle", &o.idle},       {"--time-limit", &o.time_limit},
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            o.help = true;
            continue;
        }
        const Valued* match = nullptr;
        std::string_view value;
        for (const auto& v : valued) {
            if (arg == v.name) {
                // A bare name takes the next argument whatever it looks like: "--log --idle" makes
                // "--idle" the log's name. The ++i below keeps that value from being read as an
                // option itself.
                if (i + 1 >= argc) {
                    out.error = std::string(arg) + " needs a value";
                    return out;
                }
                match = &v;
                value = argv[++i];
            } else if (arg.starts_with(v.name) && arg.size() > v.name.size() && arg[v.name.size()] == '=') {
                // The '=' must follow the name directly, so "--portal" does not pass for "--port".
                // With "--port=80" the name is 6 long and substr(7) leaves "80".
                match = &v;
                value = arg.substr(v.name.size() + 1);
            }
            if (match) break;
        }
        if (!match) {
            out.error = "unknown argument " + std::string(arg);
            return out;
        }
        *match->field = std::string(value);
    }
    if (!maxforks.empty()) {
        const auto n = whole_number(maxforks, 4096);
        if (!n || *n < 1) {
            out.error = "--maxforks must be a number from 1 to 4096, not '" + maxforks + "'";
            return out;
        }
        o.maxforks = static_cast<int>(*n);
    }
    // One chain, so only the first fault found is reported. The port is checked even when it is
    // the default. Durations are only tested here and stay as typed, since they go on to the
    // reader as text.
    if (!whole_number(o.port, 65535)) out.error = "--port must be a number from 0 to 65535, not '" + o.port + "'";
    else if (o.address.empty()) out.error = "--address must not be empty";
    else if (o.reader.empty()) out.error = "--reader must not be empty";
    else if (o.site.empty()) out.error = "--site must not be empty";
    else if (!o.idle.empty() && !duration_parse(o.idle)) out.error = "--idle takes 90s, 10m or 10 (minutes), not '" + o.idle + "'";
    else if (!o.time_limit.empty() && !duration_parse(o.time_limit))
        out.error = "--time-limit takes 90s, 10m or 10 (minutes), not '" + o.time_limit + "'";
    return out;
}

// Each option and its value are separate elements, so a log name with spaces needs no quoting.
// Empty settings are left out: with only idle set to "90s" the result is --charset utf8 --idle
// 90s.
std::vector<std::string> bridge_reader_arguments(const BridgeOptions& options)
{
    std::vector<std::string> args{"--charset", "utf8"};
    if (!options.log.empty()) args.insert(args.end(), {"--log", options.log});
    if (!options.idle.empty()) args.insert(args.end(), {"--idle", options.idle});
    if (!options.time_limit.empty()) args.insert(args.end(), {"--time-limit", options.time_limit});
    return args;
}
