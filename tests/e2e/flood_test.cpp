// Input that never stops: /dev/zero, a pipe fed like `yes`, a loopback socket
// pushing bytes. Memory stays flat, and once the flood stops the next key acts.

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/door_line.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/expected_output.h"

namespace e2e {
namespace {

const std::vector<std::string> brief{"/0"};
const std::vector<std::string> env{"LANG=C", "TERM=xterm"};
constexpr auto flood_time = std::chrono::seconds(2);
constexpr long memory_bound_kb = 1024;

// User and system time of a running process, in milliseconds.
double cpu_ms_of(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream rest(all.substr(all.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i)
        if (i >= 14)
            ticks += std::stol(field);
    return static_cast<double>(ticks) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

enum class Source { pipe, socket };

struct FloodCase {
    const char* name;
    Source source;
    std::vector<std::string> keys;  // to the wait point
    std::string key_after;
    std::string answer;  // what the key after the flood writes
};

void PrintTo(const FloodCase& p, std::ostream* os)
{
    *os << p.name;
}

std::vector<FloodCase> flood_cases()
{
    const Article& a = editors_section.articles[0];
    const std::string menu = screen_out(editors_section.menu);
    const std::string first_page = text_out(clear_screen) + page_out(a, 0);
    const std::string second_page = page_out(a, 1);
    return {
        {"yes_pipe_page_one", Source::pipe, {}, "E", menu},
        {"yes_pipe_menu", Source::pipe, {"E"}, "A", first_page},
        {"yes_pipe_pager", Source::pipe, {"E", "A"}, "d", second_page},
        {"loopback_socket_page_one", Source::socket, {}, "E", menu},
        {"loopback_socket_menu", Source::socket, {"E"}, "A", first_page},
        {"loopback_socket_pager", Source::socket, {"E", "A"}, "d", second_page},
    };
}

class Flood : public ::testing::TestWithParam<FloodCase> {};

TEST_P(Flood, MemoryStaysFlatAndTheNextKeyActs)
{
    const FloodCase& f = GetParam();
    Child c = [&] {
        if (f.source == Source::pipe)
            return Child::over_pipes(brief);
        Listener listener;
        const auto [server, client] = loopback_pair(listener);
        const int fds[3] = {server, server, STDERR_FILENO};
        Child child = Child::with_descriptors(brief, env, fds, client, client);
        ::close(server);
        return child;
    }();
    first_screen(c);
    for (const std::string& k : f.keys)
        press(c, k);
    ASSERT_FALSE(HasFailure());
    const long idle_kb = c.status_kb("VmHWM");
    const double cpu_before = cpu_ms_of(c.pid());
    const long read_before = c.io_counter("rchar");

    // Like `yes`: a line of one letter that no wait acts on, as fast as it is taken.
    std::atomic<bool> stop{false};
    std::thread pump([&] {
        std::string chunk;
        for (int i = 0; i < 2048; ++i)
            chunk += "y\n";
        while (!stop)
            c.send(chunk);
    });
    std::this_thread::sleep_for(flood_time);  // the flood lasts this long
    const long peak_kb = c.status_kb("VmHWM");
    const double cpu_ms = cpu_ms_of(c.pid()) - cpu_before;
    const long read = c.io_counter("rchar") - read_before;
    stop = true;
    pump.join();
    std::printf("[  figure  ] flood %s: peak %ld kB (idle %ld kB), %.0f ms CPU over %lld ms, %.1f MB read\n",
                f.name, peak_kb, idle_kb, cpu_ms,
                static_cast<long long>(std::chrono::duration_cast<milliseconds>(flood_time).count()),
                static_cast<double>(read) / 1e6);
    EXPECT_LE(peak_kb, idle_kb + memory_bound_kb);
    EXPECT_GT(read, 1 << 20) << "the reader hardly read the flood";

    ASSERT_TRUE(c.wait_for_key_wait()) << "the flood's backlog never ran out: " << c.syscall_line();
    c.take_output();
    EXPECT_TRUE(same_bytes(f.answer, press(c, f.key_after)));
}

INSTANTIATE_TEST_SUITE_P(Sources, Flood, ::testing::ValuesIn(flood_cases()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Flood, DevZeroAtPageOneKeepsMemoryFlat)
{
    Child idle = Child::over_pipes(brief);
    first_screen(idle);
    const long idle_kb = idle.status_kb("VmHWM");

    const int zero = ::open("/dev/zero", O_RDONLY | O_CLOEXEC);
    int out[2];
    ASSERT_GE(zero, 0);
    ASSERT_EQ(0, ::pipe2(out, O_CLOEXEC));
    const int fds[3] = {zero, out[1], STDERR_FILENO};
    Child c = Child::with_descriptors(brief, env, fds, -1, out[0]);
    ::close(zero);
    ::close(out[1]);
    std::this_thread::sleep_for(flood_time);  // /dev/zero floods it from the start, for this long
    const long peak_kb = c.status_kb("VmHWM");
    const double cpu_ms = cpu_ms_of(c.pid());
    const long read = c.io_counter("rchar");
    std::printf("[  figure  ] flood dev_zero_page_one: peak %ld kB (idle %ld kB), %.0f ms CPU, %.1f MB read\n",
                peak_kb, idle_kb, cpu_ms, static_cast<double>(read) / 1e6);
    EXPECT_LE(peak_kb, idle_kb + memory_bound_kb);
    EXPECT_GT(read, 1 << 20);
    const std::string first = std::string(cursor_hide) + screen_out(main_menu_screen);
    EXPECT_TRUE(same_bytes(first, c.take_output().substr(0, first.size())));
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// A caller who sends option requests without end and reads nothing: the answers
// it never reads are not kept, and memory stays flat.
TEST(Flood, NegotiationFromACallerWhoReadsNothingKeepsMemoryFlat)
{
    Listener listener;
    const auto [server, client] = loopback_pair(listener);
    const int fds[3] = {server, server, STDERR_FILENO};
    Child c = Child::with_descriptors(brief, env, fds, client, client);
    ::close(server);
    first_screen(c);
    ASSERT_FALSE(HasFailure());
    const long idle_kb = c.status_kb("VmHWM");
    const long read_before = c.io_counter("rchar");
    c.hold_output();

    // IAC WILL TTYPE and IAC DO TTYPE: each is refused, three bytes of answer for three read.
    std::string chunk;
    for (int i = 0; i < 4096; ++i)
        chunk += "\xff\xfb\x18\xff\xfd\x18";
    constexpr long flood_bytes = 48L << 20;  // far past what the kernel buffers on both ends
    const auto until = Clock::now() + ready_timeout;
    while (c.io_counter("rchar") - read_before < flood_bytes && Clock::now() < until)
        c.send(chunk);
    const long peak_kb = c.status_kb("VmHWM");
    std::printf("[  figure  ] negotiation flood, output unread: peak %ld kB (idle %ld kB), %.1f MB read\n", peak_kb,
                idle_kb, static_cast<double>(c.io_counter("rchar") - read_before) / 1e6);
    EXPECT_GE(c.io_counter("rchar") - read_before, flood_bytes) << "the reader stopped reading";
    EXPECT_LE(peak_kb, idle_kb + memory_bound_kb);
}

}  // namespace
}  // namespace e2e
