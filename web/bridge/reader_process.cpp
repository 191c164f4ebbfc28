// Starting a reader: pipes, a clean signal state and the caller's address, by posix_spawn.
#include "web/bridge/reader_process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string_view>
#include <unistd.h>

// Launches a child program joined to the caller by two pipes, one feeding its standard input and
// one draining its standard output. reader_resolve turns a bare name into a path, which
// reader_start needs because posix_spawn does no PATH search. On success the caller owns the pid
// and both descriptors; on failure the pipe ends opened here are closed again and errno holds the
// cause.
extern char** environ;

namespace {

void close_both(int (&fds)[2])
{
    close(fds[0]);
    close(fds[1]);
}

}  // namespace

ReaderProcess reader_start(const std::string& program, const std::vector<std::string>& args,
                           const std::string& remote_addr, const std::string& remote_port)
{
    ReaderProcess out;
    int keys[2], output[2];
    // Close-on-exec keeps these ends out of other programs the process starts; the dup2 copies on
    // 0 and 1 lose the flag, so the reader keeps those.
    if (pipe2(keys, O_CLOEXEC) != 0) return out;
    if (pipe2(output, O_CLOEXEC) != 0) {
        const int saved = errno;
        close_both(keys);
        errno = saved;
        return out;
    }

    std::vector<std::string> env_text{"REMOTE_ADDR=" + remote_addr, "REMOTE_PORT=" + remote_port};
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry = *e;
        if (!entry.starts_with("REMOTE_ADDR=") && !entry.starts_with("REMOTE_PORT=")) envp.push_back(*e);
    }
    // Pointers are taken only once env_text is complete, since growing the vector would move its
    // strings. Both text vectors must stay untouched until posix_spawn returns.
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_text{program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, keys[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    // Nothing the bridge was handed reaches a reader but its two pipes and standard error.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The bridge blocks the signals it reads and ignores SIGPIPE; the reader starts with neither.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGCHLD, SIGTERM, SIGINT, SIGHUP}) sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // Without these flags posix_spawn ignores the mask and the default set filled in above.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int fault = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop the reader's ends: while it held output[1] itself, reading output[0]
    // would never reach end of file after the reader exits.
    close(keys[0]);
    close(output[1]);
    if (fault != 0) {
        close(keys[1]);
        close(output[0]);
        // posix_spawn returns its error number instead of setting errno, so it is stored last,
        // after the closes.
        errno = fault;
        return out;
    }
    // Each pipe end has its own status flags, so the reader's standard input and output stay
    // blocking.
    fcntl(keys[1], F_SETFL, O_NONBLOCK);
    fcntl(output[0], F_SETFL, O_NONBLOCK);
    out.pid = pid;
    out.keys_fd = keys[1];
    out.output_fd = output[0];
    return out;
}

std::string reader_resolve(const std::string& program)
{
    if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0 ? program : std::string();
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        // With no colon left, find gives npos and the minimum becomes the full size, which marks
        // the last entry. PATH "/a::/b" tries /a, then "." for the empty entry, then /b.
        const std::size_t colon = std::min(dirs.find(':'), dirs.size());
        const std::string dir(dirs.substr(0, colon));
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        if (colon >= dirs.size()) return {};
        dirs.remove_prefix(colon + 1);
    }
}
