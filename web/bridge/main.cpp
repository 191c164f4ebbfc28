// quillpost-web: the web edition's server, one reader per browser tab over a WebSocket.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "web/bridge/bridge_loop.h"
#include "web/bridge/bridge_options.h"
#include "web/bridge/listen_socket.h"
#include "web/bridge/reader_process.h"

// Whatever can be checked is checked before the loop starts. Status 2 means a bad option, reader,
// log or site, 1 that listening failed; otherwise the status is bridge_run's.
int main(int argc, char** argv)
{
    const auto parsed = bridge_options_parse(argc, argv);
    // Tested before help, so --help beside a bad argument still prints the fault and ends with 2.
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "quillpost-web: %s\n%s", parsed.error.c_str(), bridge_usage());
        return 2;
    }
    const BridgeOptions& options = parsed.options;
    if (options.help) {
        std::fputs(bridge_usage(), stdout);
        return 0;
    }
    BridgeSetup setup;
    setup.maxforks = options.maxforks;
    setup.reader = reader_resolve(options.reader);
    if (setup.reader.empty()) {
        std::fprintf(stderr, "quillpost-web: no reader to run: %s is no program\n", options.reader.c_str());
        return 2;
    }
    setup.reader_args = bridge_reader_arguments(options);
    if (!options.log.empty()) {
        // Every reader would refuse a log it cannot open: say so once, now.
        const int fd = open(options.log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            std::fprintf(stderr, "quillpost-web: cannot open the log %s: %s\n", options.log.c_str(), std::strerror(errno));
            return 2;
        }
        // The open was only a test, and readers get the log by name. Without O_TRUNC an existing
        // log keeps its text; a missing one is created empty.
        close(fd);
    }
    auto loaded = site_load(options.site);
    if (!loaded.error.empty()) {
        std::fprintf(stderr, "quillpost-web: %s\n", loaded.error.c_str());
        return 2;
    }
    setup.site = std::move(loaded.site);
    const ListenSocket listening = listen_open(options.address, options.port);
    if (listening.fd < 0) {
        std::fprintf(stderr, "quillpost-web: %s\n", listening.error.c_str());
        return 1;
    }
    setup.listen_fd = listening.fd;
    // Printed once the socket listens, so the URL can be used at once and shows the real port when
    // --port was 0.
    std::fprintf(stderr, "quillpost-web: serving the issue at %s (at most %d readers at once)\n",
                 listening.url.c_str(), options.maxforks);
    return bridge_run(std::move(setup));
}
