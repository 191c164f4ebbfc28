// The reader against the least a reader can do, in one run and interleaved, each
// on a pseudo-terminal that is its controlling terminal: key to last byte of the
// screen, start-up to page one against cat, and the memory of many nodes.
//
// The reader's screens are recorded first; the reference program plays the same
// bytes back, one write for each key, and cat writes page one from a file.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <memory>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <utility>
#include <unistd.h>
#include <vector>

#ifndef QUILLPOST_BIN
#error "QUILLPOST_BIN must name the built reader"
#endif
#ifndef REFERENCE_BIN
#error "REFERENCE_BIN must name the built reference program"
#endif

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error(what + (errno ? std::string(": ") + std::strerror(errno) : std::string()));
}

double us_between(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::micro>(b - a).count();
}

std::string read_proc(pid_t pid, const char* file)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A program on a new pseudo-terminal of 80 x 25, which is its controlling terminal.
class PtyChild {
public:
    PtyChild(std::vector<std::string> args, const std::vector<std::string>& env)
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            fail("posix_openpt");
        const std::string name = ::ptsname(master_);
        winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        ::ioctl(master_, TIOCSWINSZ, &ws);
        slave_ = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave_ < 0)
            fail("open pty slave");
        // Output as it is written, so that every program's bytes arrive unchanged.
        termios t{};
        ::tcgetattr(slave_, &t);
        t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        ::tcsetattr(slave_, TCSANOW, &t);

        std::vector<char*> argv, envp;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env_copy = env;
        for (auto& e : env_copy)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        started_ = Clock::now();
        pid_ = ::fork();
        if (pid_ < 0)
            fail("fork");
        if (pid_ == 0) {
            setsid();
            const int fd = open(name.c_str(), O_RDWR);
            if (fd < 0)
                _exit(126);
            dup2(fd, 0);
            dup2(fd, 1);
            dup2(fd, 2);
            if (fd > 2)
                close(fd);
            for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP})
                signal(sig, SIG_DFL);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        const int flags = fcntl(master_, F_GETFL);
        fcntl(master_, F_SETFL, flags | O_NONBLOCK);
    }
    PtyChild(const PtyChild&) = delete;
    PtyChild& operator=(const PtyChild&) = delete;
    ~PtyChild()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status;
            ::waitpid(pid_, &status, 0);
        }
        ::close(master_);
        if (slave_ >= 0)
            ::close(slave_);
    }

    pid_t pid() const { return pid_; }
    Clock::time_point started() const { return started_; }

    // Keeps only the master side: the child's own descriptors hold the terminal.
    void drop_slave()
    {
        ::close(slave_);
        slave_ = -1;
    }

    void send(std::string_view keys)
    {
        if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
            fail("write to the terminal");
    }

    // Reads until `count` bytes have come since the last take; false on timeout.
    bool read_bytes(std::size_t count, int timeout_ms = 10000)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        while (out_.size() < count) {
            char buf[16384];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n > 0) {
                out_.append(buf, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            if (Clock::now() > deadline)
                return false;
            pollfd p{master_, POLLIN, 0};
            ::poll(&p, 1, 100);
        }
        return true;
    }

    // All output up to now: a mark written behind it through the terminal shows when all has come.
    std::string take_all()
    {
        static unsigned serial = 0;
        const std::string mark = "\x1b_bench-" + std::to_string(++serial) + "\x1b\\";
        if (::write(slave_, mark.data(), mark.size()) != static_cast<ssize_t>(mark.size()))
            fail("write the sync mark");
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        for (;;) {
            read_bytes(out_.size() + 1, 50);
            const auto at = out_.find(mark);
            if (at != std::string::npos) {
                std::string got = out_.substr(0, at);
                out_.clear();
                return got;
            }
            if (Clock::now() > deadline)
                fail("the terminal never caught up with the sync mark");
        }
    }

    std::string take() { return std::exchange(out_, {}); }

    // Waits until the child has read since the last wait seen and waits for input with no time limit.
    bool wait_blocked(int timeout_ms = 10000)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            const long reads = io_counter("syscr");
            if (reads > read_mark_ && untimed_input_wait(read_proc(pid_, "syscall"))) {
                read_mark_ = io_counter("syscr");
                return true;
            }
            if (reads < 0 || Clock::now() > deadline)
                return false;
            pollfd p{master_, POLLIN, 0};
            ::poll(&p, 1, 0);
        }
    }

    long io_counter(std::string_view name) const
    {
        std::istringstream io(read_proc(pid_, "io"));
        std::string key;
        long value = 0;
        while (io >> key >> value)
            if (key.size() == name.size() + 1 && key.compare(0, name.size(), name) == 0)
                return value;
        return -1;
    }

    // Nanoseconds the child has run on a CPU.
    long long cpu_ns() const { return std::atoll(read_proc(pid_, "schedstat").c_str()); }

    // Proportional set size in KiB.
    long pss_kb() const
    {
        const std::string s = read_proc(pid_, "smaps_rollup");
        const auto at = s.find("\nPss:");
        return at == std::string::npos ? -1 : std::atol(s.c_str() + at + 5);
    }

private:
    static bool untimed_input_wait(const std::string& line)
    {
        std::istringstream in(line);
        long nr = -1;
        if (!(in >> nr))
            return false;
        std::uint64_t a[6] = {};
        for (auto& arg : a)
            in >> std::hex >> arg;
        const auto as_int = [](std::uint64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); };
        switch (nr) {
        case SYS_read: return a[0] == 0;
        case SYS_poll: return as_int(a[2]) < 0;
        case SYS_ppoll: return a[2] == 0;
        case SYS_select: return a[4] == 0;
        case SYS_pselect6: return a[4] == 0;
        case SYS_epoll_wait: return as_int(a[3]) < 0;
        case SYS_epoll_pwait: return as_int(a[3]) < 0;
        default: return false;
        }
    }

    pid_t pid_ = -1;
    int master_ = -1;
    int slave_ = -1;
    long read_mark_ = -1;
    Clock::time_point started_;
    std::string out_;
};

// One key of the script and the kind of screen it brings.
struct Step {
    std::string key;
    std::string kind;  // "" when the step is not measured
};

// From page one and back to it: a menu, page one by R, a menu, page one by ESC, page turns.
const std::vector<Step> round_trip = {
    {"F", "menu"}, {"R", "page one"}, {"F", "menu"}, {"\x1b", "ESC"},
    {"N", ""}, {"D", "page turn"}, {"D", "page turn"}, {"D", "page turn"}, {"\x1b", ""},
};

struct Samples {
    std::vector<double> us;
    long long cpu_ns = 0;
    long io_calls = 0;
    double at(double p) const
    {
        if (us.empty())
            return 0;
        std::vector<double> v = us;
        std::sort(v.begin(), v.end());
        const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
        return v[std::min(i, v.size() - 1)];
    }
};

std::string playback_file(const std::vector<std::string>& screens, const std::string& path)
{
    std::string data;
    for (const auto& s : screens) {
        const auto n = static_cast<std::uint32_t>(s.size());
        data.append(reinterpret_cast<const char*>(&n), 4);
        data += s;
    }
    std::ofstream(path, std::ios::binary) << data;
    return path;
}

struct Charset {
    const char* name;
    std::vector<std::string> env;
};

struct KeyResults {
    std::map<std::string, Samples> reader, reference;
    std::string page_one;
    int wrong = 0;
};

// Records the reader's screens for the script, then measures it and the reference, interleaved.
KeyResults measure_keys(const Charset& cs, int rounds, const std::string& dir)
{
    std::vector<Step> script;
    for (int r = 0; r < rounds; ++r)
        script.insert(script.end(), round_trip.begin(), round_trip.end());

    std::vector<std::string> screens;
    {
        PtyChild rec({QUILLPOST_BIN, "/0"}, cs.env);
        if (!rec.wait_blocked())
            fail("the reader never waited at page one");
        screens.push_back(rec.take_all());
        for (std::size_t i = 0; i < round_trip.size(); ++i) {
            rec.send(round_trip[i].key);
            if (!rec.wait_blocked())
                fail("the reader never waited after key " + std::to_string(i));
            screens.push_back(rec.take_all());
            if (screens.back().empty())
                fail("key " + std::to_string(i) + " of the script brought no screen");
        }
    }
    std::vector<std::string> playback = {screens[0]};
    for (int r = 0; r < rounds; ++r)
        playback.insert(playback.end(), screens.begin() + 1, screens.end());

    KeyResults res;
    res.page_one = screens[0];
    const std::string file = playback_file(playback, dir + "/playback-" + cs.name);
    PtyChild reader({QUILLPOST_BIN, "/0"}, cs.env);
    PtyChild reference({REFERENCE_BIN, file}, cs.env);
    for (PtyChild* c : {&reader, &reference}) {
        if (!c->read_bytes(screens[0].size()) || !c->wait_blocked())
            fail("a program never showed page one");
        c->take();
    }
    for (std::size_t i = 0; i < script.size(); ++i) {
        const std::string& want = playback[i + 1];
        PtyChild* order[2] = {&reader, &reference};
        if (i % 2)
            std::swap(order[0], order[1]);
        for (PtyChild* c : order) {
            const long long cpu0 = c->cpu_ns();
            const long io0 = c->io_counter("syscr") + c->io_counter("syscw");
            const auto sent = Clock::now();
            c->send(script[i].key);
            if (!c->read_bytes(want.size()))
                fail("a screen never arrived whole");
            const auto done = Clock::now();
            if (!c->wait_blocked())
                fail("no wait for a key after a screen");
            if (c->take() != want)
                ++res.wrong;
            if (script[i].kind.empty())
                continue;
            Samples& s = (c == &reader ? res.reader : res.reference)[script[i].kind];
            s.us.push_back(us_between(sent, done));
            s.cpu_ns += c->cpu_ns() - cpu0;
            s.io_calls += c->io_counter("syscr") + c->io_counter("syscw") - io0;
        }
    }
    return res;
}

// System calls a key costs, counted by strace over `turns` keys; -1 without strace.
double syscalls_per_key(const std::vector<std::string>& args, const Charset& cs, const std::string& opening,
                        const std::string& keys, int turns, const std::string& dir)
{
    if (::access("/usr/bin/strace", X_OK) != 0)
        return -1;
    PtyChild c(args, cs.env);
    if (!c.wait_blocked())
        fail("no wait for a key at start");
    for (char k : opening) {
        c.send(std::string(1, k));
        if (!c.wait_blocked())
            fail("no wait for a key while opening");
    }
    c.take_all();
    const std::string summary = dir + "/strace-" + std::to_string(c.pid());
    const pid_t tracer = ::fork();
    if (tracer == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execl("/usr/bin/strace", "strace", "-c", "-q", "-o", summary.c_str(), "-p", std::to_string(c.pid()).c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (read_proc(c.pid(), "status").find("TracerPid:\t0\n") != std::string::npos) {
        if (Clock::now() > deadline)
            fail("strace never attached");
        pollfd none{-1, 0, 0};
        ::poll(&none, 0, 1);
    }
    for (int i = 0; i < turns; ++i) {
        c.send(std::string(1, keys[static_cast<std::size_t>(i) % keys.size()]));
        if (!c.wait_blocked())
            fail("no wait for a key under strace");
        c.take_all();
    }
    ::kill(tracer, SIGINT);
    int status;
    ::waitpid(tracer, &status, 0);
    std::ifstream in(summary);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string x; words >> x;)
            w.push_back(x);
        if (!w.empty() && w.back() == "total" && w.size() >= 5)
            return std::atof(w[3].c_str()) / turns;
    }
    return -1;
}

struct StartResults {
    Samples reader, reference, cat, other;
};

StartResults measure_start(const Charset& cs, const std::string& page_one, int runs, const std::string& dir)
{
    const std::string screen_file = dir + "/page-one-" + cs.name;
    std::ofstream(screen_file, std::ios::binary) << page_one;
    const std::string playback = playback_file({page_one}, dir + "/start-" + cs.name);
    StartResults res;
    for (int i = 0; i < runs; ++i)
        for (int k = 0; k < 4; ++k) {
            const int which = (k + i) % 4;
            std::vector<std::string> args = which == 0   ? std::vector<std::string>{QUILLPOST_BIN, "/0"}
                                            : which == 1 ? std::vector<std::string>{REFERENCE_BIN, playback}
                                            : which == 2 ? std::vector<std::string>{"/bin/cat", screen_file}
                                                         : std::vector<std::string>{OTHER_BIN, "/0"};
            PtyChild c(args, cs.env);
            if (!c.read_bytes(page_one.size()))
                fail("page one never arrived at start");
            const double us = us_between(c.started(), Clock::now());
            (which == 0 ? res.reader : which == 1 ? res.reference : which == 2 ? res.cat : res.other).us.push_back(us);
        }
    return res;
}

// Total PSS of `count` copies of a program, each on its own terminal and waiting for a key.
long total_pss_kb(const std::vector<std::string>& args, const Charset& cs, int count, std::size_t first_screen)
{
    std::vector<std::unique_ptr<PtyChild>> nodes;
    for (int i = 0; i < count; ++i) {
        nodes.push_back(std::make_unique<PtyChild>(args, cs.env));
        nodes.back()->drop_slave();
    }
    long total = 0;
    for (auto& n : nodes) {
        if (!n->read_bytes(first_screen) || !n->wait_blocked())
            fail("a node never waited at page one");
        total += n->pss_kb();
    }
    return total;
}

void print_row(const char* what, const Samples& a, const Samples& b, const char* b_name)
{
    std::printf("%-26s %8.0f %8.0f %8.0f | %-9s %8.0f %8.0f %8.0f | %5.2fx\n", what, a.at(0.5), a.at(0.95),
                a.at(0.99), b_name, b.at(0.5), b.at(0.95), b.at(0.99), b.at(0.5) > 0 ? a.at(0.5) / b.at(0.5) : 0.0);
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const int starts = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
    const int nodes = argc > 3 ? std::max(1, std::atoi(argv[3])) : 250;
    std::signal(SIGPIPE, SIG_IGN);
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    char dir_template[] = "/tmp/quillpost-bench-XXXXXX";
    const char* made = ::mkdtemp(dir_template);
    if (!made) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = made;
    const std::vector<Charset> charsets = {{"CP437", {"LANG=C", "TERM=ansi"}},
                                           {"UTF-8", {"LANG=C.UTF-8", "TERM=xterm"}}};
    try {
        std::printf("microseconds; reader against the reference program (the same bytes, one write a key)\n");
        std::printf("%-26s %8s %8s %8s | %-9s %8s %8s %8s | %6s\n", "measure", "p50", "p95", "p99", "against",
                    "p50", "p95", "p99", "ratio");
        std::string page_one;
        for (const Charset& cs : charsets) {
            const KeyResults k = measure_keys(cs, rounds, dir);
            if (page_one.empty())
                page_one = k.page_one;
            for (const char* kind : {"page turn", "menu", "page one", "ESC"})
                print_row((std::string(kind) + ", " + cs.name).c_str(), k.reader.at(kind), k.reference.at(kind),
                          "reference");
            for (const char* kind : {"page turn", "menu"}) {
                const Samples& r = k.reader.at(kind);
                const Samples& f = k.reference.at(kind);
                std::printf("  %s, %s: CPU %.1f us against %.1f us; reads and writes %.2f against %.2f\n", kind,
                            cs.name, static_cast<double>(r.cpu_ns) / 1000.0 / static_cast<double>(r.us.size()),
                            static_cast<double>(f.cpu_ns) / 1000.0 / static_cast<double>(f.us.size()),
                            static_cast<double>(r.io_calls) / static_cast<double>(r.us.size()),
                            static_cast<double>(f.io_calls) / static_cast<double>(f.us.size()));
            }
            const std::string one = playback_file(std::vector<std::string>(202, "x"), dir + "/one-" + cs.name);
            std::printf("  system calls a page turn: reader %.2f, reference %.2f (strace)\n",
                        syscalls_per_key({QUILLPOST_BIN, "/0"}, cs, "N", "DU", 200, dir),
                        syscalls_per_key({REFERENCE_BIN, one}, cs, "", "D", 200, dir));
            if (k.wrong)
                std::printf("  %d screens differed from the recording\n", k.wrong);
            const StartResults s = measure_start(cs, k.page_one, starts, dir);
            print_row((std::string("start to page one, ") + cs.name).c_str(), s.reader, s.cat, "cat");
            print_row((std::string("  reference start, ") + cs.name).c_str(), s.reference, s.cat, "cat");
            print_row((std::string("  reader ") + OTHER_LINK + ", " + cs.name).c_str(), s.other, s.cat, "cat");
        }
        const Charset& cp437 = charsets[0];
        const std::string screen_file = dir + "/page-one-" + cp437.name;
        const long reader_kb = total_pss_kb({QUILLPOST_BIN, "/0"}, cp437, nodes, page_one.size());
        const long cat_kb = total_pss_kb({"/bin/cat", screen_file, "-"}, cp437, nodes, page_one.size());
        const long other_kb = total_pss_kb({OTHER_BIN, "/0"}, cp437, nodes, page_one.size());
        std::printf("%d nodes at page one, total PSS: reader %.1f MB (%ld kB a node), cat %.1f MB (%ld kB a node)\n",
                    nodes, static_cast<double>(reader_kb) / 1024.0, reader_kb / nodes,
                    static_cast<double>(cat_kb) / 1024.0, cat_kb / nodes);
        std::printf("%d nodes at page one, total PSS: reader %s %.1f MB (%ld kB a node)\n", nodes, OTHER_LINK,
                    static_cast<double>(other_kb) / 1024.0, other_kb / nodes);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "reader_bench: %s\n", e.what());
        return 1;
    }
    if (std::system(("rm -rf '" + dir + "'").c_str()) != 0)
        std::fprintf(stderr, "reader_bench: could not remove %s\n", dir.c_str());
    return 0;
}
