// A stand-in reader for the bridge's tests: says what it was given, echoes keys, floods or ends on request.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

bool write_all(const char* data, std::size_t length)
{
    while (length > 0) {
        const ssize_t n = write(1, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

void trace(const std::string& what)
{
    if (const char* path = std::getenv("QP_ECHO_TRACE")) {
        if (FILE* f = std::fopen(path, "a")) {
            std::fprintf(f, "%s %d\n", what.c_str(), static_cast<int>(getpid()));
            std::fclose(f);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    std::string hello = "ready";
    for (const char* name : {"REMOTE_ADDR", "REMOTE_PORT"}) {
        const char* value = std::getenv(name);
        hello += std::string(" ") + name + "=" + (value ? value : "-");
    }
    for (int i = 1; i < argc; ++i) hello += std::string(" ") + argv[i];
    hello += "\n";
    if (!write_all(hello.data(), hello.size())) return 1;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(0, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            trace("eof");
            return 0;
        }
        const std::string keys(buffer, static_cast<std::size_t>(n));
        if (keys.find('Q') != std::string::npos) {
            write_all("bye\n", 4);
            trace("quit");
            return 0;
        }
        if (keys.find('F') != std::string::npos) {
            // 64 MiB in screen-sized writes, as a reader whose caller reads nothing would keep trying.
            const std::string screen(16384, 'x');
            for (int i = 0; i < 4096; ++i)
                if (!write_all(screen.data(), screen.size())) return 0;
            write_all("end of flood\n", 13);
            continue;
        }
        if (!write_all(keys.data(), keys.size())) return 0;
    }
}
