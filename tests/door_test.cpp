// The door kit's pure pieces: options, durations, dropfiles, log lines, limits, window sizes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <regex>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "door/caller_address.h"
#include "door/dropfile.h"
#include "content/reader_constants.h"
#include "door/duration.h"
#include "door/log_line.h"
#include "door/options.h"
#include "door/reading_log.h"
#include "door/visit_limits.h"
#include "door/window_check.h"

namespace {

TEST(Duration, TakesWholeSecondsAndMinutesOnly)
{
    // A number without a unit is minutes, so "10" and "10m" are both 600 seconds, and leading
    // zeros do not make it octal: "007m" is 7 * 60 = 420. The limit is 366 days, which is 366 * 24
    // * 60 = 527040 minutes; one minute more is refused, not cut down. Signs, fractions, blanks
    // and other units are refused as well.
    const struct { const char* text; std::optional<long> seconds; } cases[] = {
        {"90s", 90}, {"10m", 600}, {"10", 600}, {"0", 0}, {"0s", 0}, {"007m", 420},
        {"527040m", 366L * 24 * 3600}, {"527041m", std::nullopt},
        {"", std::nullopt}, {"s", std::nullopt}, {"m", std::nullopt}, {"-5", std::nullopt},
        {"+5", std::nullopt}, {"1.5m", std::nullopt}, {"10h", std::nullopt}, {"10 m", std::nullopt},
        {"99999999999999999999", std::nullopt}, {"5ms", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.seconds, duration_parse(c.text)) << c.text;
}

TEST(Duration, InWords)
{
    // Whole minutes are told in minutes, anything else in seconds: 600 becomes 10 minutes, but 90
    // stays 90 seconds. One of either takes the singular.
    EXPECT_EQ("10 minutes", duration_words(600));
    EXPECT_EQ("1 minute", duration_words(60));
    EXPECT_EQ("90 seconds", duration_words(90));
    EXPECT_EQ("1 second", duration_words(1));
    // The widest words a limit can take, which the content checks write the idle notice with.
    EXPECT_EQ(duration_words(duration_max_seconds - 1), idle_limit_widest_words);
}

// Runs the parser on arguments as a shell would hand them over. The list is taken by value because
// the program's own name has to go in front, where argv has it.
OptionsParse parse(std::vector<const char*> args)
{
    args.insert(args.begin(), "quillpost");
    return options_parse(static_cast<int>(args.size()), args.data());
}

TEST(Options, ReadsEveryOptionInBothForms)
{
    // Mixes "--name value" with "--name=value" in one command line, so a value taken from the
    // wrong place would upset the options after it.
    const OptionsParse r = parse({"/0", "--charset", "utf8", "--dropfile=/bbs/n1/DOOR32.SYS", "--socket", "7",
                                  "--time-limit=90s", "--idle", "0", "--log", "/var/log/qp.log", "--telnet=off"});
    ASSERT_EQ("", r.error);
    EXPECT_EQ(Charset::utf8, r.options.charset);
    EXPECT_EQ("/bbs/n1/DOOR32.SYS", r.options.dropfile);
    EXPECT_EQ(7, r.options.socket_fd);
    EXPECT_EQ(90, r.options.time_limit_s);
    // A given 0 is kept as a value here. It differs from an option that was not given, which
    // leaves the field empty.
    EXPECT_EQ(0, r.options.idle_s);
    EXPECT_EQ("/var/log/qp.log", r.options.log_path);
    EXPECT_EQ(TelnetMode::off, r.options.telnet);
    EXPECT_FALSE(r.options.help || r.options.version);

    // The value auto is stored as no charset at all, so the later option also has to clear what
    // the earlier one set.
    EXPECT_FALSE(parse({"--charset", "cp437", "--charset=auto"}).options.charset) << "the last one holds";
    EXPECT_TRUE(parse({"-h"}).options.help);
    // The stray word before the option does not end the parsing.
    EXPECT_TRUE(parse({"node", "--help"}).options.help);
    EXPECT_TRUE(parse({"--version"}).options.version);
    // Unlike the idle limit, a time limit of 0 leaves the field empty.
    EXPECT_FALSE(parse({"--time-limit", "0"}).options.time_limit_s) << "0 turns the time limit off, as for --idle";
}

TEST(Options, LeavesOtherArgumentsAlone)
{
    // Arguments with a single dash or a slash pass without a fault, and after a bare "--" even one
    // that looks like a long option does.
    const OptionsParse r = parse({"/0", "-N5", "/0", "COM1", "-x", "--", "--anything"});
    EXPECT_EQ("", r.error);
    EXPECT_FALSE(r.options.idle_s);
    EXPECT_TRUE(r.options.log_path.empty());
}

TEST(Options, AFaultIsOneLineNamingIt)
{
    // Each case gives the piece of text that the message must hold. The last one shows that a
    // request for the version does not hide a bad value later on the line.
    const struct { std::vector<const char*> args; const char* names; } cases[] = {
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"--help=yes"}, "--help takes no value"},
        {{"--log"}, "--log needs a value"},
        {{"--charset", "latin1"}, "--charset: not auto, cp437 or utf8: 'latin1'"},
        {{"--telnet=maybe"}, "--telnet: not auto, on or off: 'maybe'"},
        {{"--idle", "ten"}, "--idle: not a duration such as 90s or 10m: 'ten'"},
        {{"--time-limit=1.5m"}, "--time-limit: not a duration such as 90s or 10m: '1.5m'"},
        {{"--socket", "-1"}, "--socket: not a descriptor number: '-1'"},
        {{"--dropfile="}, "--dropfile: no file named: ''"},
        {{"--version", "--idle", "x"}, "--idle"},
    };
    for (const auto& c : cases) {
        const std::string e = parse(c.args).error;
        EXPECT_NE(std::string::npos, e.find(c.names)) << e;
        // The message goes out as one line: it starts with the program's name, points to --help
        // and has no line break in it.
        EXPECT_EQ(0u, e.find("quillpost: ")) << e;
        EXPECT_NE(std::string::npos, e.find("--help")) << e;
        EXPECT_EQ(std::string::npos, e.find('\n')) << e;
    }
}

// A dropfile's text: its first keep lines, after the changes by line number, each ended with eol.
std::string dropfile_text(std::vector<std::string> line, const std::vector<std::pair<int, std::string>>& changes,
                          int keep, std::string_view eol)
{
    // Line numbers count from 1 as in the dropfile formats, the vector from 0. A number outside
    // the list is not caught, so keep to the lines that exist.
    for (const auto& [n, text] : changes)
        line[static_cast<std::size_t>(n - 1)] = text;
    std::string out;
    // Writes the first keep lines, and keep must not be larger than the list. Changes are made
    // before the cut, so a change to a line past it has no effect.
    for (int i = 0; i < keep; ++i)
        out += line[static_cast<std::size_t>(i)] + std::string(eol);
    return out;
}

// A DOOR32.SYS with its eleven lines; change lines by number.
std::string door32(const std::vector<std::pair<int, std::string>>& changes = {}, int keep = 11)
{
    // The lines the tests rely on are 1, comm type 2 for telnet; 2, the socket handle; 6 and 7,
    // the real name and the alias; 9, the minutes left; 10, the display kind, where 0 means plain
    // text; and 11, the node. Lines end in CR LF.
    return dropfile_text({"2", "5", "38400", "Inkwell 2.1", "17", "Mara Quist", "Quill", "20", "45", "1", "3"},
                         changes, keep, "\r\n");
}

// A DOOR.SYS of 52 lines; lines not named are plausible filler.
std::string door_sys(const std::vector<std::pair<int, std::string>>& changes = {}, int keep = 52)
{
    std::vector<std::string> line(52, "Y");
    line[0] = "COM1:";
    line[1] = "38400";
    line[3] = "4";
    line[9] = "Otto Brandvik";
    line[13] = "SECRET";
    line[17] = "1830";
    line[18] = "30";
    line[19] = "GR";
    return dropfile_text(std::move(line), changes, keep, "\n");
}

// A DORINFO1.DEF of 13 lines; change lines by number.
std::string dorinfo(const std::vector<std::pair<int, std::string>>& changes = {}, int keep = 13)
{
    return dropfile_text({"THE INKWELL", "TOBIAS", "FENN", "COM1", "19200 BAUD,N,8,1", "0", "MARA", "QUIST",
                          "HARROW BAY", "1", "50", "25", "-1"},
                         changes, keep, "\r\n");
}

TEST(Dropfile, KindComesFromTheNameThenTheShape)
{
    // A known name wins over the content, in upper or lower case: here a DOOR.SYS text under a
    // DOOR32.SYS name is taken as DOOR32.SYS. The shape of the text decides when the name says
    // nothing.
    EXPECT_EQ(DropfileKind::door32, dropfile_kind("/bbs/node3/door32.sys", door_sys()));
    EXPECT_EQ(DropfileKind::door_sys, dropfile_kind("DOOR.SYS", door32()));
    EXPECT_EQ(DropfileKind::door_sys, dropfile_kind("/tmp/Door.Sys", ""));
    EXPECT_EQ(DropfileKind::door_sys, dropfile_kind("/tmp/node3.drop", door_sys()));
    // A first line with a COM port is enough for the shape, even in a file far too short to be
    // read. The kind is then known, and the missing lines can be reported by number.
    EXPECT_EQ(DropfileKind::door_sys, dropfile_kind("/tmp/short.drop", "COM0:\n38400\n"));
    EXPECT_EQ(DropfileKind::door32, dropfile_kind("/tmp/node3.drop", door32()));
    // The last part of the path is what counts as the name, so a folder called door.sys has no
    // say.
    EXPECT_EQ(DropfileKind::door32, dropfile_kind("/tmp/door.sys/x", door32()));
    EXPECT_EQ(DropfileKind::dorinfo, dropfile_kind("/bbs/n2/DORINFO1.DEF", door32()));
    EXPECT_EQ(DropfileKind::dorinfo, dropfile_kind("/bbs/n2/dorinfo12.def", ""));
    EXPECT_EQ(DropfileKind::dorinfo, dropfile_kind("/tmp/node2.drop", dorinfo()));
    EXPECT_EQ(DropfileKind::unknown, dropfile_kind("/tmp/notes.txt", "Dear sysop,\nthis is a letter.\n"));
    EXPECT_EQ(DropfileKind::unknown, dropfile_kind("/tmp/empty", ""));
    // The node is the number between DORINFO and the extension, and may have more than one digit.
    // Without a number there, or under another name, there is no node.
    EXPECT_EQ(1, dorinfo_node("/bbs/DORINFO1.DEF"));
    EXPECT_EQ(12, dorinfo_node("dorinfo12.def"));
    EXPECT_EQ(std::nullopt, dorinfo_node("DORINFO.DEF"));
    EXPECT_EQ(std::nullopt, dorinfo_node("DORINFOA.DEF"));
    EXPECT_EQ(std::nullopt, dorinfo_node("/tmp/caller_42.txt"));  // a file of that shape by another name
}

TEST(Dropfile, GoodFilesOfBothKinds)
{
    // The cases change as little as possible from the plain file of their kind, so each one shows
    // the effect of the lines it names.
    const struct {
        const char* name;
        DropfileKind kind;
        std::string text;
        // DOOR32.SYS gives this as a number. The other two kinds give a port, where COM0 stands
        // for a local session and another port for a serial line.
        CommType comm;
        // Compared for telnet alone, so the -1 in other rows is a filler. A local session may have
        // junk on the handle's line without a fault.
        int handle;
        // The alias is preferred, and a blank one falls back on the real name. DORINFO joins first
        // and last name with a space, and leaves the space out when there is no last name.
        const char* caller;
        // Optional information: a node that is empty or no number gives no node, not a fault.
        std::optional<int> node;
        // Time left is needed but generous: more than the maximum is cut down to it, even a number
        // too long for an integer, where a duration on the command line would be refused. DOOR.SYS
        // falls back on its minutes when the seconds are no number, 30 * 60 = 1800.
        long time_left_s;
        bool ascii;
    } cases[] = {
        {"door32 telnet", DropfileKind::door32, door32(), CommType::telnet, 5, "Quill", 3, 45 * 60, false},
        {"door32 local, no alias", DropfileKind::door32, door32({{1, "0"}, {2, "junk"}, {7, "  "}}), CommType::local,
         -1, "Mara Quist", 3, 2700, false},
        {"door32 serial, ascii, LF ends, last line unended", DropfileKind::door32,
         "1\n4\n\n\n\nMara\n\n\n 12 \n0\n7", CommType::serial, -1, "Mara", 7, 720, true},
        {"door32 empty and unknown optional lines", DropfileKind::door32,
         door32({{3, ""}, {4, ""}, {5, "x"}, {8, ""}, {10, ""}, {11, "two"}}), CommType::telnet, 5, "Quill",
         std::nullopt, 2700, false},
        {"door32 with lines after the eleventh", DropfileKind::door32, door32() + "extra\n", CommType::telnet, 5,
         "Quill", 3, 2700, false},
        {"door32 no time left", DropfileKind::door32, door32({{9, "0"}}), CommType::telnet, 5, "Quill", 3, 0, false},
        {"door32 a year and a minute left: a year", DropfileKind::door32, door32({{9, "527041"}}), CommType::telnet, 5,
         "Quill", 3, duration_max_seconds, false},
        {"door32 far more left than a year", DropfileKind::door32, door32({{9, "99999999999999999999"}}),
         CommType::telnet, 5, "Quill", 3, duration_max_seconds, false},
        {"door.sys far more seconds than a year", DropfileKind::door_sys, door_sys({{18, "99999999"}}),
         CommType::serial, -1, "Otto Brandvik", 4, duration_max_seconds, false},
        {"dorinfo", DropfileKind::dorinfo, dorinfo(), CommType::serial, -1, "MARA QUIST", std::nullopt, 25 * 60,
         false},
        {"dorinfo local, ascii, no last name, twelve lines", DropfileKind::dorinfo,
         dorinfo({{4, "COM0"}, {8, ""}, {10, "0"}}, 12), CommType::local, -1, "MARA", std::nullopt, 1500, true},
        {"door.sys seconds", DropfileKind::door_sys, door_sys(), CommType::serial, -1, "Otto Brandvik", 4, 1830, false},
        {"door.sys minutes when seconds are not a number", DropfileKind::door_sys, door_sys({{18, ""}, {1, "COM0:"}}),
         CommType::local, -1, "Otto Brandvik", 4, 1800, false},
        {"door.sys ascii", DropfileKind::door_sys, door_sys({{20, "ng"}, {4, ""}}), CommType::serial, -1,
         "Otto Brandvik", std::nullopt, 1830, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DropfileParse r = dropfile_parse(c.kind, c.text);
        // The message reads the fault, which is there only when this check fails; the text after
        // an assertion is not evaluated otherwise.
        ASSERT_FALSE(r.fault) << "line " << r.fault->line << ": " << r.fault->fault;
        EXPECT_EQ(c.comm, r.file.comm);
        // The field has a meaning only where the line is a socket, so it is not looked at for the
        // other kinds.
        if (c.comm == CommType::telnet) {
            EXPECT_EQ(c.handle, r.file.handle);
        }
        EXPECT_EQ(c.caller, r.file.caller);
        EXPECT_EQ(c.node, r.file.node);
        EXPECT_EQ(c.time_left_s, r.file.time_left_s);
        EXPECT_EQ(c.ascii, r.file.ascii_only);
    }
}

TEST(Dropfile, EachMalformedLineIsNamedWithItsFault)
{
    const struct {
        DropfileKind kind;
        std::string text;
        int line;
        // The start of the message, not all of it. Text quoted from the file is turned from code
        // page 437 into UTF-8 first: byte 0x9B comes out as the cent sign.
        const char* fault;
    } cases[] = {
        {DropfileKind::door32, "", 1, "missing: DOOR32.SYS has 11 lines, this file 0"},
        {DropfileKind::door32, door32({}, 10), 11, "missing: DOOR32.SYS has 11 lines, this file 10"},
        {DropfileKind::door32, door32({{1, "telnet"}}), 1, "comm type 'telnet' is not 0 (local), 1 (serial) or 2 (telnet)"},
        {DropfileKind::door32, door32({{1, ""}}), 1, "comm type '' is not"},
        {DropfileKind::door32, door32({{2, "sock"}}), 2, "socket handle 'sock' is not a number"},
        {DropfileKind::door32, door32({{2, "-3"}}), 2, "socket handle '-3' is not a number"},
        {DropfileKind::door32, door32({{9, "lots"}}), 9, "time left 'lots' is not a number of minutes"},
        {DropfileKind::door32, door32({{9, ""}}), 9, "time left '' is not a number of minutes"},
        {DropfileKind::door32, door32({{9, "-5"}}), 9, "time left '-5' is not a number of minutes"},
        {DropfileKind::door32, door32({{9, "45\x9b"}}), 9, "time left '45\u00a2' is not a number of minutes"},
        {DropfileKind::door_sys, door_sys({}, 51), 52, "missing: DOOR.SYS has 52 lines, this file 51"},
        {DropfileKind::door_sys, door_sys({{18, "x"}, {19, "y"}}), 18,
         "time left is not a number: 'x' (seconds) and line 19 'y' (minutes)"},
        {DropfileKind::dorinfo, dorinfo({}, 11), 12, "missing: DORINFOn.DEF has 12 lines, this file 11"},
        {DropfileKind::dorinfo, dorinfo({{12, "soon"}}), 12, "time left 'soon' is not a number of minutes"},
        {DropfileKind::unknown, "Dear sysop,\n", 0, "not a dropfile this program reads"},
    };
    for (const auto& c : cases) {
        const DropfileParse r = dropfile_parse(c.kind, c.text);
        ASSERT_TRUE(r.fault) << c.fault;
        EXPECT_EQ(c.line, r.fault->line) << c.fault;
        EXPECT_EQ(0u, r.fault->fault.find(c.fault)) << r.fault->fault;
    }
}

// Writes a file under the exact name asked for, since the name can decide how a dropfile is read.
// The same name in a later call replaces the earlier text, so a test that needs two files at once
// must give them different names.
std::string write_temp(const std::string& name, const std::string& text)
{
    // A folder for each process keeps test runs side by side apart. It is there already from the
    // second call on, so the result of making it is not looked at.
    const std::string dir = ::testing::TempDir() + "qp-door-" + std::to_string(::getpid());
    ::mkdir(dir.c_str(), 0700);
    const std::string path = dir + "/" + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_EQ(static_cast<ssize_t>(text.size()), ::write(fd, text.data(), text.size()));
    ::close(fd);
    return path;
}

TEST(Dropfile, LoadNamesTheFileAndChecksTheSocket)
{
    int pair[2];
    // A connected pair gives a real socket with a peer, without a network.
    ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
    Dropfile f;
    const std::string good = write_temp("DOOR32.SYS", door32({{2, std::to_string(pair[0])}}));
    EXPECT_EQ("", dropfile_load(good, f));
    EXPECT_EQ(pair[0], f.handle);

    // An open descriptor that is no socket, to show that being open is not enough.
    const int file_fd = ::open(good.c_str(), O_RDONLY);
    // The name differs from the first file in its letter case, which still reads as DOOR32.SYS but
    // leaves the first file alone; it is loaded again below.
    const std::string not_socket = write_temp("door32.sys", door32({{2, std::to_string(file_fd)}}));
    EXPECT_EQ("quillpost: " + not_socket + ": line 2: socket handle " + std::to_string(file_fd) +
                  " is not an open socket",
              dropfile_load(not_socket, f));
    ::close(file_fd);
    ::close(pair[0]);
    ::close(pair[1]);
    // The number no longer belongs to the socket. Should the load's own open be given the same
    // number, the answer would be the same, as a file is not a socket either.
    EXPECT_EQ("quillpost: " + good + ": line 2: socket handle " + std::to_string(pair[0]) + " is not an open socket",
              dropfile_load(good, f))
        << "a closed descriptor";

    // Twenty lines are there, so the first missing one is 21, and the path and line stand in front
    // of the parser's own words.
    const std::string short_file = write_temp("DOOR.SYS", door_sys({}, 20));
    EXPECT_EQ("quillpost: " + short_file + ": line 21: missing: DOOR.SYS has 52 lines, this file 20",
              dropfile_load(short_file, f));
    EXPECT_EQ("quillpost: /nonexistent/DOOR32.SYS: No such file or directory",
              dropfile_load("/nonexistent/DOOR32.SYS", f));
    // One line of 70,000 digits under a name of no known kind.
    const std::string huge = write_temp("big.sys", std::string(70000, '1'));
    EXPECT_NE(std::string::npos, dropfile_load(huge, f).find("not a dropfile"));
    EXPECT_NE(std::string::npos, dropfile_load(::testing::TempDir(), f).find("not a regular file"));

    // A fault of the whole file has no line number in its message.
    const std::string letter = write_temp("letter.txt", "Dear sysop,\n");
    EXPECT_EQ("quillpost: " + letter + ": not a dropfile this program reads (DOOR32.SYS, DOOR.SYS or DORINFOn.DEF)",
              dropfile_load(letter, f));
    // The text of the file is the same for any node. The 7 comes from the name, which the load
    // adds after reading.
    const std::string node7 = write_temp("DORINFO7.DEF", dorinfo());
    EXPECT_EQ("", dropfile_load(node7, f));
    EXPECT_EQ(7, f.node);
}

TEST(Dropfile, WhatIsNoFileIsRefusedAtOnceNeverWaitedOn)
{
    // The process number keeps the name free, since mkfifo fails when the path exists.
    const std::string fifo = ::testing::TempDir() + "qp-door-fifo-" + std::to_string(::getpid());
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    Dropfile f;
    // Opening a FIFO for reading waits until someone writes to it, so a plain open would hang here
    // instead of failing. The two devices are no regular files either, and opening /dev/ptmx would
    // even create a new terminal.
    for (const std::string& path : {fifo, std::string("/dev/null"), std::string("/dev/ptmx")})
        EXPECT_EQ("quillpost: " + path + ": not a regular file: a dropfile is a file the board writes",
                  dropfile_load(path, f));
    ::unlink(fifo.c_str());
}

TEST(Dropfile, ASocketWithNoPeerIsNoCallersLine)
{
    // A TCP socket that was never connected: it passes as an open socket, and the check for a peer
    // is the one that must refuse it.
    const int lone = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_LE(0, lone);
    EXPECT_EQ("a socket with no peer: not connected to a caller", socket_handle_fault(lone));
    Dropfile f;
    // The socket has to stay open until the load is done, or the message would be that of a closed
    // descriptor.
    const std::string file = write_temp("DOOR32.SYS", door32({{2, std::to_string(lone)}}));
    EXPECT_EQ("quillpost: " + file + ": line 2: socket handle " + std::to_string(lone) +
                  " is a socket with no peer: not connected to a caller",
              dropfile_load(file, f));
    ::close(lone);
}

TEST(LogLine, CleansWhatComesFromOutside)
{
    // Control characters become question marks and double quotes become single ones, so a name
    // with a line break and a false field stays inside its own quotes on one log line. Text that
    // is not valid UTF-8 is read as code page 437 as a whole: a lone 0xE9 is a theta there, and
    // the overlong pair C0 AF becomes two characters of that page.
    const struct { std::string in; const char* out; } cases[] = {
        {"Mara Quist", "Mara Quist"},
        {"Mara\n2026-12-22T00:00:00+00:00 node=1 caller=\"root\" end", "Mara?2026-12-22T00:00:00+00:00 node=1 caller='root' end"},
        {"a\rb\tc\x1b[2Jd\x7f", "a?b?c?[2Jd?"},
        {"Jos\xE9", "Jos\u0398"},                 // not UTF-8: taken as code page 437
        {"\x82t\x8A", "\u00e9t\u00e8"},
        {"Jos\u00e9 \u2603", "Jos\u00e9 \u2603"},  // UTF-8 stays
        {"x\u0085y\u2028z", "x?y?z"},              // Unicode line breaks and C1 controls
        {"\xC0\xAF", "\u2514\u00bb"},              // an overlong form is no UTF-8
        {std::string(120, 'n'), nullptr},
    };
    for (const auto& c : cases) {
        const std::string got = log_clean(c.in);
        // A null marks the case that is too long: 120 letters are cut to log_text_max and three
        // dots are added.
        if (c.out)
            EXPECT_EQ(c.out, got);
        else
            EXPECT_EQ(std::string(log_text_max, 'n') + "...", got);
        // The bytes are read as unsigned, because the upper half of the range, which UTF-8 uses,
        // would be negative in a signed char and fail the first comparison.
        for (unsigned char b : got)
            EXPECT_TRUE(b >= 0x20 && b != 0x7F) << "a control byte in " << got;
    }
}

TEST(CallerAddress, ThePeerThenWhatTheServerSays)
{
    // The sources are tried in the order of the fields, and the first that names an address wins:
    // the socket's own peer, then what sshd sets, then the remote address, then tcpserver's
    // variables.
    const struct {
        const char* name;
        std::string peer;
        // A null stands for a variable that is not set, and an empty address counts as none. The
        // ssh value has four fields, client address and port before those of the server, and the
        // first two are used. An IPv6 address gets brackets, so that its colons are not mixed up
        // with the one before the port.
        const char *ssh, *remote_addr, *remote_port, *tcp_ip, *tcp_port;
        const char* want;
    } cases[] = {
        {"the socket's peer first", "10.1.2.3:4000", "192.0.2.9 5555 192.0.2.1 22", "198.51.100.2", "80", nullptr,
         nullptr, "10.1.2.3:4000"},
        {"sshd", "", "192.0.2.9 5555 192.0.2.1 22", "198.51.100.2", "80", nullptr, nullptr, "192.0.2.9:5555"},
        {"sshd over IPv6", "", "2001:db8::7 5555 2001:db8::1 22", nullptr, nullptr, nullptr, nullptr,
         "[2001:db8::7]:5555"},
        {"websocketd or a socket unit", "", nullptr, "198.51.100.2", "61000", nullptr, nullptr, "198.51.100.2:61000"},
        {"an address without a port", "", nullptr, "198.51.100.2", nullptr, nullptr, nullptr, "198.51.100.2"},
        {"tcpserver", "", nullptr, "", nullptr, "203.0.113.5", "2323", "203.0.113.5:2323"},
        {"an address that carries more than an address", "", nullptr, "1.2.3.4 node=9\n", "7 x", nullptr, nullptr,
         "1.2.3.4:7"},
        {"nothing tells", "", nullptr, nullptr, nullptr, nullptr, nullptr, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.want, caller_address_from(c.peer, c.ssh, c.remote_addr, c.remote_port, c.tcp_ip, c.tcp_port))
            << c.name;

    int pair[2];
    // The tests may themselves run over ssh, and then the variables of that session would answer
    // for the socket. They are removed for the rest of the process. A local pair has no network
    // address, so nothing is left to tell.
    ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
    ::unsetenv("SSH_CONNECTION");
    ::unsetenv("REMOTE_ADDR");
    ::unsetenv("TCPREMOTEIP");
    EXPECT_EQ("", caller_address(pair[0])) << "a local socket has no address to tell";
    ::close(pair[0]);
    ::close(pair[1]);
}

TEST(LogLine, LineAndTimestampShapes)
{
    // The parts come in a fixed order, and the line feed belongs to the line, so the caller adds
    // nothing.
    EXPECT_EQ("2026-12-22T15:04:05+00:00 node=3 caller=\"Quill\" help visit=4242\n",
              log_line("2026-12-22T15:04:05+00:00", 3, "Quill", "help", 4242));
    // Without a node or a name a bare dash is written, so each line has the same fields. The dash
    // has no quotes, which keeps it apart from a caller whose name is a dash.
    EXPECT_EQ("T node=- caller=- end how=Q minutes=2 visit=7\n",
              log_line("T", std::nullopt, "", log_event_end("Q", 2), 7));
    EXPECT_EQ("section key=E label=\"Editors' Corner\"", log_event_section('E', "Editors' Corner"));
    // Titles are cleaned like names: the double quotes inside become single ones, and those around
    // the value stay the only pair.
    EXPECT_EQ("article title=\"Say 'hi'\" pages=2/5", log_event_article("Say \"hi\"", 2, 5));
    // What chose the charset and where the caller comes from are optional, and leave no empty
    // field behind when not given.
    EXPECT_EQ("start transport=telnet charset=cp437 window=80x24", log_event_start("telnet", "cp437", 80, 24));
    EXPECT_EQ("start transport=socket charset=utf8 window=80x25 chosen-by=cursor from=127.0.0.1:5050",
              log_event_start("socket", "utf8", 80, 25, "cursor", "127.0.0.1:5050"));

    const char* old_tz = std::getenv("TZ");
    // A copy, because the pointer from getenv may no longer hold after TZ is set below.
    const std::string saved = old_tz ? old_tz : "";
    // In a TZ value the sign is the reverse of the one printed: "XST-5:30" lies east of Greenwich
    // and prints as +05:30, "YST3" lies west and prints as -03:00. The moment is 01:46:40 UTC, so
    // three hours earlier also falls on the day before.
    for (const auto& [tz, want] : {std::pair{"UTC0", "2001-09-09T01:46:40+00:00"},
                                   std::pair{"XST-5:30", "2001-09-09T07:16:40+05:30"},
                                   std::pair{"YST3", "2001-09-08T22:46:40-03:00"}}) {
        ::setenv("TZ", tz, 1);
        ::tzset();
        EXPECT_EQ(want, log_timestamp(1000000000)) << tz;
    }
    // Puts the zone back for the tests that follow. An empty TZ is not the same as none, so a
    // variable that was not there is removed again.
    if (old_tz)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

// Reads to the end in blocks, with no seeking. A file that cannot be opened gives an empty string,
// since the first read then fails and ends the loop.
std::string read_file(const std::string& path)
{
    std::string out;
    const int fd = ::open(path.c_str(), O_RDONLY);
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0)
        out.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return out;
}

TEST(ReadingLog, AppendsWholeLinesAndCountsPagesSeen)
{
    // The line already in the file shows that opening the log adds to it and does not empty it.
    const std::string path = write_temp("reading.log", "earlier line\n");
    {
        // The log goes out of scope before the file is read, so anything it writes on closing
        // would be seen too.
        ReadingLog log;
        ASSERT_EQ("", log.open(path));
        // The line break in the name is cleaned on the way, and comes back as a question mark in
        // the pattern below.
        log.set_visitor(2, "Evil\nname");
        log.article_open("Title", 4);
        // Pages count from 0. Pages 0, 1 and 0 again are two different ones, so the line says 2/4:
        // pages seen are counted, not page turns or the furthest page.
        log.article_page(0);
        log.article_page(1);
        log.article_page(0);
        log.article_page(9);  // out of range: ignored
        log.article_left();
        log.article_left();   // once only
        log.article_open("Next", 3);
        // Going straight to the last page still counts as one page seen, hence 1/3.
        log.article_page(2);
        // No page of this article is ever shown, and it leaves no line in the log, neither here
        // nor when the log closes.
        log.article_open("Third", 1);  // opening another leaves the first
        log.write("help");
    }
    const std::string text = read_file(path);
    // The first group takes the event without what stands round it, the second the visit number.
    // The pattern must match the whole line, so a half-written or mixed line fails.
    const std::regex line(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d node=2 caller="Evil\?name" (.*) visit=(\d+))");
    std::vector<std::string> events;
    std::size_t at = text.find('\n') + 1;
    EXPECT_EQ("earlier line\n", text.substr(0, at));
    while (at < text.size()) {
        const std::size_t nl = text.find('\n', at);
        std::smatch m;
        const std::string one = text.substr(at, nl - at);
        ASSERT_TRUE(std::regex_match(one, m, line)) << one;
        events.push_back(m[1]);
        // The visit is the process number, which ties the lines of one run together.
        EXPECT_EQ(std::to_string(::getpid()), m[2]);
        at = nl + 1;
    }
    EXPECT_EQ((std::vector<std::string>{"article title=\"Title\" pages=2/4", "article title=\"Next\" pages=1/3",
                                        "help"}),
              events);

    ReadingLog bad;
    EXPECT_EQ("quillpost: cannot open the log /nonexistent/dir/q.log: No such file or directory",
              bad.open("/nonexistent/dir/q.log"));
}

TEST(ReadingLog, AFullFileCutsALineThatTheNextOneEndsAndSaysSoOnce)
{
    const std::string path = write_temp("full.log", "");
    ReadingLog log;
    ASSERT_EQ("", log.open(path));
    // A file size limit stands in for a full disk: a write past it is cut short or refused.
    rlimit saved{};
    // The old limit is kept and only the soft one is lowered, as a process may raise that again up
    // to the hard limit.
    ASSERT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &saved));
    // Passing the size limit sends this signal, which would end the process. Ignored, it leaves
    // the write to fail with an error, as a full disk does.
    const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = saved;
    tight.rlim_cur = 70;
    ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &tight));
    // Standard error into a pipe, which the size limit does not touch.
    int told_pipe[2];
    // Non-blocking, so that the read below comes back at once when nothing was said, and the test
    // fails instead of hanging.
    ASSERT_EQ(0, ::pipe2(told_pipe, O_NONBLOCK));
    // Keeps the real standard error, to be put back after the three writes.
    const int saved_stderr = ::dup(2);
    ::dup2(told_pipe[1], 2);
    log.write("first");   // about 60 bytes: fits
    log.write("second");  // cut at byte 70
    log.write("third");   // refused whole
    // The limit holds for the whole process, so it is lifted before anything else is written to a
    // file.
    ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &saved));
    ::dup2(saved_stderr, 2);
    ::close(saved_stderr);
    char told_buf[512];
    const ssize_t told_n = ::read(told_pipe[0], told_buf, sizeof told_buf);
    const std::string told(told_buf, told_n > 0 ? static_cast<std::size_t>(told_n) : 0);
    ::close(told_pipe[0]);
    ::close(told_pipe[1]);
    log.write("fourth");  // room again
    ::signal(SIGXFSZ, old_handler);

    // Two lines failed, the second in part and the third whole, but the text must equal a single
    // message. It tells of the first failure.
    EXPECT_EQ("quillpost: the log " + path + " is failing: a line went out in part (is the disk full?)\n", told) << "told once";
    const std::string text = read_file(path);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t nl = text.find('\n', at);
        ASSERT_NE(std::string::npos, nl) << "the file ends in a whole line";
        lines.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    // Four lines were written and three are left: the first, the stump of the second and the
    // fourth. The third never reached the file.
    ASSERT_EQ(3u, lines.size()) << text;
    EXPECT_NE(std::string::npos, lines[0].find(" first visit="));
    // After the first line about ten bytes were left, roughly the date at the start of the second.
    // The line feed that ends the stump is written with the fourth line, once there is room.
    EXPECT_EQ(std::string::npos, lines[1].find(" visit=")) << "the cut line";
    // The first four characters are the year, which shows that the new line was not glued to the
    // stump.
    EXPECT_EQ(0u, lines[2].find(log_timestamp(std::time(nullptr)).substr(0, 4))) << "the next line starts whole";
    EXPECT_NE(std::string::npos, lines[2].find(" fourth visit="));
}

TEST(VisitLimits, BellsAMinuteBeforeThenEnds)
{
    // Times are milliseconds on the caller's own clock, and no real time passes here. Started at
    // 1000 with five minutes, the bell is due at 241000 and the end at 301000.
    VisitLimits l(1000, 5 * 60'000, std::nullopt);
    EXPECT_EQ(1000 + 4 * 60'000, l.deadline());
    // One millisecond early gives nothing; the warning comes exactly at the deadline.
    EXPECT_EQ(LimitEvent::none, l.take_due(1000 + 4 * 60'000 - 1));
    EXPECT_EQ(LimitEvent::time_warning, l.take_due(1000 + 4 * 60'000));
    // A warning is handed out once. After it the deadline moves on to the end of the visit.
    EXPECT_EQ(LimitEvent::none, l.take_due(1000 + 4 * 60'000 + 5));
    EXPECT_EQ(1000 + 5 * 60'000, l.deadline());
    l.input(1000 + 4 * 60'000 + 10);  // keys do not give time back
    EXPECT_EQ(1000 + 5 * 60'000, l.deadline());
    EXPECT_EQ(LimitEvent::time_up, l.take_due(1000 + 5 * 60'000));
}

TEST(VisitLimits, IdleStartsAgainOnInputAndShortLimitsGetNoBell)
{
    // Two minutes of idling, so the bell falls at one minute and the end at two.
    VisitLimits idle(0, std::nullopt, 120'000);
    EXPECT_EQ(60'000, idle.deadline());
    EXPECT_EQ(LimitEvent::idle_warning, idle.take_due(60'000));
    EXPECT_EQ(120'000, idle.deadline());
    // Input clears the warning already given and counts from its own time: the bell comes again at
    // 100000 + 60000 and the end at 100000 + 120000 = 220000.
    idle.input(100'000);
    EXPECT_EQ(160'000, idle.deadline()) << "a new bell after input";
    EXPECT_EQ(LimitEvent::none, idle.take_due(150'000));
    EXPECT_EQ(LimitEvent::idle_warning, idle.take_due(160'000));
    EXPECT_EQ(LimitEvent::idle_up, idle.take_due(220'000));

    VisitLimits both(0, 60'000, 5'000);  // a minute or less: no bell
    // With both limits set, the deadline is the earlier of the two.
    EXPECT_EQ(5'000, both.deadline());
    EXPECT_EQ(LimitEvent::idle_up, both.take_due(5'000));
    // A limit of zero is used up at once; it does not mean no limit. To have none the optional
    // must be empty, which is how the options leave a time limit of 0.
    VisitLimits zero(0, 0, std::nullopt);
    EXPECT_EQ(LimitEvent::time_up, zero.take_due(0));
    // When both limits have run out by the time of the call, the visit's time is the one reported.
    VisitLimits tie(0, 5'000, 5'000);
    EXPECT_EQ(LimitEvent::time_up, tie.take_due(9'000));
    VisitLimits none(0, std::nullopt, std::nullopt);
    // An empty deadline tells the caller that there is nothing to wait for.
    EXPECT_FALSE(none.deadline());
    EXPECT_EQ(LimitEvent::none, none.take_due(1'000'000'000));
}

TEST(WindowCheck, SizesAndNotice)
{
    // Both sides must be large enough, as 79 columns fail even with 25 rows. A size of 0 by 0
    // means that the terminal did not tell, and passes; a zero on one side alone does not.
    const struct { int c, r; bool fits; } cases[] = {
        {80, 25, true}, {132, 50, true}, {0, 0, true}, {80, 24, false}, {79, 25, false}, {0, 25, false}, {80, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.fits, window_fits(c.c, c.r)) << c.c << "x" << c.r;
    // The notice gives the size needed and the size found, and offers both keys, so the caller can
    // go on in a small window.
    const std::string n = window_notice(80, 24);
    EXPECT_NE(std::string::npos, n.find("80 x 25; this one is 80 x 24."));
    EXPECT_NE(std::string::npos, n.find("C  to read anyway"));
    EXPECT_NE(std::string::npos, n.find("Q  to leave"));
}

}  // namespace
