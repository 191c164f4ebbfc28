// The command line of the built program: --help, --version and the faults that
// end it with status 2 before the terminal is touched.

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/door_line.h"
#include "tests/e2e/e2e_support.h"

extern char** environ;

namespace e2e {
namespace {

struct Finished {
    int status = -1;
    std::string out, err;
};

// Runs the program to its end with standard input from /dev/null and both outputs captured.
Finished run_to_end(const std::vector<std::string>& args, int in = -1)
{
    std::vector<std::string> storage{QUILLPOST_BIN};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    int out[2], err[2];
    EXPECT_EQ(0, ::pipe2(out, O_CLOEXEC));
    EXPECT_EQ(0, ::pipe2(err, O_CLOEXEC));
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (in >= 0)
        posix_spawn_file_actions_adddup2(&fa, in, 0);
    else
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    pid_t pid = -1;
    EXPECT_EQ(0, posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ));
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    ::close(err[1]);
    Finished r;
    pollfd p[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open_count = 2;
    while (open_count > 0) {
        if (::poll(p, 2, static_cast<int>(ready_timeout.count())) <= 0)
            break;
        for (int i = 0; i < 2; ++i) {
            if (!(p[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buf[4096];
            const ssize_t n = ::read(p[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? r.out : r.err).append(buf, static_cast<std::size_t>(n));
            } else {
                p[i].fd = -1;
                --open_count;
            }
        }
    }
    ::close(out[0]);
    ::close(err[0]);
    ::waitpid(pid, &r.status, 0);
    return r;
}

TEST(CommandLine, HelpAndVersionGoToStandardOutput)
{
    for (const char* flag : {"--help", "-h"}) {
        const Finished r = run_to_end({"/0", flag, "ignored"});
        EXPECT_TRUE(exited_zero(r.status)) << describe_status(r.status);
        EXPECT_EQ(0u, r.out.find("Usage: quillpost [/0] [OPTION]...\n")) << r.out;
        for (const char* option : {"--charset", "--dropfile", "--socket", "--time-limit", "--idle", "--log",
                                   "--version"})
            EXPECT_NE(std::string::npos, r.out.find(option)) << option;
        EXPECT_EQ("", r.err);
    }
    const Finished v = run_to_end({"--version"});
    EXPECT_TRUE(exited_zero(v.status));
    EXPECT_EQ("quillpost " QUILLPOST_VERSION "\nQuillpost Magazine, Volume 3, Number 4 \u00b7 April 1994\n", v.out);
    EXPECT_EQ("", v.err);
}

TEST(CommandLine, AFaultIsOneLineOnStandardErrorAndStatusTwo)
{
    const struct { std::vector<std::string> args; const char* err; } cases[] = {
        {{"--frobnicate"}, "quillpost: unknown option '--frobnicate' (see quillpost --help)\n"},
        {{"/0", "--idle", "5x"}, "quillpost: --idle: not a duration such as 90s or 10m: '5x' (see quillpost --help)\n"},
        {{"--time-limit"}, "quillpost: --time-limit needs a value (see quillpost --help)\n"},
        {{"--charset=ebcdic"}, "quillpost: --charset: not auto, cp437 or utf8: 'ebcdic' (see quillpost --help)\n"},
    };
    for (const auto& c : cases) {
        const Finished r = run_to_end(c.args);
        EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 2) << describe_status(r.status);
        EXPECT_EQ(c.err, r.err);
        EXPECT_EQ("", r.out) << "nothing on standard output";
    }
}

TEST(CommandLine, DropfileSocketAndLogFaultsEndTheStartWithStatusTwo)
{
    const std::string dir = make_temp_folder("qp-faults");
    write_text(dir + "/DOOR32.SYS", door32_text(2, 250, "A", "B", 30, 1, 1));  // 250: not open in the child
    write_text(dir + "/node.drop", door32_text(2, 0, "A", "B", 30, 1, 1));     // 0: /dev/null here
    write_text(dir + "/DOOR.SYS", "COM1:\n38400\n");
    ASSERT_EQ(0, ::mkfifo((dir + "/fifo").c_str(), 0600));  // nobody at the other end: never waited for
    // Sockets no caller is on, inherited by the program: a listener and a datagram socket.
    const int listening = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, ::bind(listening, reinterpret_cast<sockaddr*>(&any), sizeof any));
    ASSERT_EQ(0, ::listen(listening, 1));
    const int datagram = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(datagram, 0);
    const int unconnected = ::socket(AF_INET, SOCK_STREAM, 0);  // a TCP socket that never called anyone
    ASSERT_GE(unconnected, 0);
    const std::string unconnected_no = std::to_string(unconnected);
    // A FIFO whose writer is there and stays silent: reading it would wait for ever.
    ASSERT_EQ(0, ::mkfifo((dir + "/silent").c_str(), 0600));
    const int silent_reader = ::open((dir + "/silent").c_str(), O_RDONLY | O_NONBLOCK);
    const int silent_writer = ::open((dir + "/silent").c_str(), O_WRONLY);
    ASSERT_GE(silent_writer, 0);
    const std::string listener_no = std::to_string(listening);
    write_text(dir + "/listener.drop", door32_text(2, listening, "A", "B", 30, 1, 1));
    const struct { std::vector<std::string> args; std::string err; int in = -1; } cases[] = {
        {{"--dropfile", dir + "/DOOR32.SYS"},
         "quillpost: " + dir + "/DOOR32.SYS: line 2: socket handle 250 is not an open socket\n"},
        {{"--dropfile=" + dir + "/node.drop"},
         "quillpost: " + dir + "/node.drop: line 2: socket handle 0 is not an open socket\n"},
        {{"--dropfile", dir + "/DOOR.SYS"},
         "quillpost: " + dir + "/DOOR.SYS: line 3: missing: DOOR.SYS has 52 lines, this file 2\n"},
        {{"--dropfile", dir + "/missing.sys"}, "quillpost: " + dir + "/missing.sys: No such file or directory\n"},
        {{"--socket", "1"}, "quillpost: --socket 1: not an open socket\n"},
        {{"--socket", listener_no}, "quillpost: --socket " + listener_no + ": a listening socket, not a caller's connection\n"},
        {{"--socket", std::to_string(datagram)}, "quillpost: --socket " + std::to_string(datagram) + ": not a stream socket\n"},
        {{"--dropfile", dir + "/listener.drop"}, "quillpost: " + dir + "/listener.drop: line 2: socket handle " +
                                                          listener_no + " is a listening socket, not a caller's connection\n"},
        {{"/0", "--log", dir}, "quillpost: cannot open the log " + dir + ": Is a directory\n"},
        {{"/0", "--log", dir + "/fifo"}, "quillpost: cannot open the log " + dir + "/fifo: No such device or address\n"},
        {{"--socket", unconnected_no}, "quillpost: --socket " + unconnected_no +
                                           ": a socket with no peer: not connected to a caller\n"},
        {{"--dropfile", dir + "/fifo"}, "quillpost: " + dir + "/fifo: not a regular file: a dropfile is a file the board writes\n"},
        {{"--dropfile", dir + "/silent"},
         "quillpost: " + dir + "/silent: not a regular file: a dropfile is a file the board writes\n"},
        {{"--dropfile", "/dev/ptmx"}, "quillpost: /dev/ptmx: not a regular file: a dropfile is a file the board writes\n"},
        // The same sockets as standard input, as a misconfigured inetd (wait mode, udp) hands them over.
        {{"/0"}, "quillpost: standard input: a listening socket, not a caller's connection\n", listening},
        {{"/0"}, "quillpost: standard input: not a stream socket\n", datagram},
        {{"/0", "--telnet", "off"}, "quillpost: standard input: a socket with no peer: not connected to a caller\n",
         unconnected},
    };
    for (const auto& c : cases) {
        const Finished r = run_to_end(c.args, c.in);
        EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 2) << describe_status(r.status);
        EXPECT_EQ(c.err, r.err);
        EXPECT_EQ("", r.out) << "nothing on standard output";
    }
    ::close(listening);
    ::close(datagram);
    ::close(unconnected);
    ::close(silent_writer);
    ::close(silent_reader);
}

TEST(CommandLine, AFaultLeavesTheTerminalAsItWas)
{
    const termios before = fresh_terminal_settings();
    Child c = Child::on_pty({"--idle", "soon"}, {"LANG=C.UTF-8", "TERM=xterm"});
    const auto end = c.wait_exit(ready_timeout);
    ASSERT_TRUE(end);
    EXPECT_TRUE(WIFEXITED(end->status) && WEXITSTATUS(end->status) == 2) << describe_status(end->status);
    termios after{};
    ASSERT_EQ(0, tcgetattr(c.terminal_fd(), &after));
    EXPECT_TRUE(same_settings(before, after)) << describe_settings(after);
    EXPECT_EQ("quillpost: --idle: not a duration such as 90s or 10m: 'soon' (see quillpost --help)\r\n",
              c.take_output())
        << "only the line, no screen bytes";
}

}  // namespace
}  // namespace e2e
