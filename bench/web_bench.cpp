// quillpost-web beside websocketd, in one run, each serving the built reader: the
// attacks a hostile caller makes (oversized frames, tabs that send a key and vanish,
// slow headers, half-open connections) and the cost of a tab and of a key.
// It prints figures and asserts nothing.
//
// usage: web_bench [WEBSOCKETD]   (default: /usr/bin/websocketd; "none": quillpost-web alone)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/web/ws_client.h"

#ifndef QUILLPOST_BIN
#error "QUILLPOST_BIN must name the built reader"
#endif
#ifndef QUILLPOST_WEB_BIN
#error "QUILLPOST_WEB_BIN must name the built bridge"
#endif

namespace {

using namespace webtest;
namespace fs = std::filesystem;

struct Candidate {
    std::string name;
    std::vector<std::string> args;
    int port = 0;  // fixed for a server that cannot choose its own
};

std::vector<Candidate> candidates(const std::string& websocketd, const fs::path& site)
{
    const int port = free_port();
    return {
        {"quillpost-web",
         {QUILLPOST_WEB_BIN, "--port", "0", "--maxforks", "32", "--reader", QUILLPOST_BIN, "--site", site.string()}},
        {"websocketd",
         {websocketd, "--address=127.0.0.1", "--port=" + std::to_string(port), "--staticdir=" + site.string(),
          "--binary=true", "--maxforks=32", "--sameorigin=true", "--loglevel=error", QUILLPOST_BIN, "--charset", "utf8"},
         port},
    };
}

// Figures in the order measured.
struct Figures {
    std::vector<std::pair<std::string, std::string>> rows;
    void set(const std::string& row, const std::string& value) { rows.emplace_back(row, value); }
    const std::string* get(const std::string& row) const
    {
        for (const auto& [r, v] : rows)
            if (r == row) return &v;
        return nullptr;
    }
};

std::string kb(long v) { return std::to_string(v) + " kB"; }

// Reads until no frame has come for quiet: the end of a screen, found once to learn its size.
std::size_t screen_bytes(WsClient& c, milliseconds quiet)
{
    std::size_t total = 0;
    while (const auto frame = c.read_frame(quiet)) total += frame->payload.size();
    return total;
}

// Reads binary frames until bytes have come (the screen a key brings).
bool read_bytes(WsClient& c, std::size_t bytes)
{
    std::size_t got = 0;
    while (got < bytes) {
        const auto frame = c.read_frame();
        if (!frame || frame->opcode == 0x8) return false;
        got += frame->payload.size();
    }
    return got == bytes;
}

void measure(const Candidate& who, Figures& f)
{
    Server server(who.args, {}, who.port);
    if (!server.ok() || !server.wait_listening()) {
        f.set("start", "did not start");
        return;
    }
    const pid_t pid = server.pid();
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    const auto readers = [&] { return children_of(pid).size(); };
    const auto rss = [&] { return status_kb(pid, "VmRSS"); };
    const auto tab = [&](WsClient& c) {
        return c.upgrade(server.origin(), host) == 101 && c.read_frame().has_value();
    };
    // Warm: one visit through.
    {
        WsClient c(server.port());
        tab(c);
    }
    until([&] { return readers() == 0; });
    f.set("idle RSS", kb(rss()));

    // Memory per tab: 16 tabs at the intro at once.
    {
        const long before = rss();
        std::vector<WsClient> tabs;
        for (int i = 0; i < 16; ++i) {
            tabs.emplace_back(server.port());
            tab(tabs.back());
        }
        until([&] { return readers() == 16; });
        std::this_thread::sleep_for(milliseconds(200));  // let the runtime settle before the figure
        f.set("memory per tab", kb((rss() - before) / 16));
        long reader_kb = 0;
        for (pid_t r : children_of(pid)) reader_kb += status_kb(r, "VmRSS");
        f.set("a reader's own RSS", kb(reader_kb / 16));
    }
    until([&] { return readers() == 0; });

    // CPU per key: intro, intro, page one, then E and R in turn (a screen each).
    {
        WsClient c(server.port());
        tab(c);
        screen_bytes(c, milliseconds(300));
        c.send_frame(0x2, " ");
        screen_bytes(c, milliseconds(300));
        c.send_frame(0x2, " ");
        screen_bytes(c, milliseconds(300));
        c.send_frame(0x2, "e");
        const std::size_t menu = screen_bytes(c, milliseconds(300));
        c.send_frame(0x2, "r");
        const std::size_t page_one = screen_bytes(c, milliseconds(300));
        const pid_t reader = children_of(pid).at(0);
        const long server_before = cpu_us(pid), reader_before = cpu_us(reader);
        const auto started = Clock::now();
        const int keys = 2000;
        bool ok = true;
        for (int i = 0; i < keys / 2 && ok; ++i) {
            ok = c.send_frame(0x2, "e") && read_bytes(c, menu) && c.send_frame(0x2, "r") && read_bytes(c, page_one);
        }
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - started).count();
        f.set("server CPU per key", ok ? std::to_string((cpu_us(pid) - server_before) / keys) + " us" : "lost");
        f.set("reader CPU per key", std::to_string((cpu_us(reader) - reader_before) / keys) + " us");
        f.set("key to screen (mean)", std::to_string(static_cast<long>(us / keys)) + " us");
    }
    until([&] { return readers() == 0; });

    // One oversized frame: 64 MiB declared and sent.
    {
        const long before = rss();
        WsClient c(server.port());
        tab(c);
        const std::string mib(1 << 20, 'x');
        std::thread sender([&] {
            c.send_frame(0x2, "", true, 64ull << 20);
            for (int i = 0; i < 64 && c.send_raw(mib); ++i) {}
        });
        const int code = c.wait_close(milliseconds(20000));
        sender.join();
        f.set("64 MiB frame: close", code == 0 ? "none in 20 s" : std::to_string(code));
        f.set("64 MiB frame: RSS growth", kb(rss() - before));
        f.set("64 MiB frame: peak RSS", kb(status_kb(pid, "VmHWM")));
    }
    until([&] { return readers() == 0; }, milliseconds(20000));

    // Tabs that send a key and vanish while their reader runs.
    {
        const long before = rss();
        const int cycles = 300;
        for (int i = 0; i < cycles; ++i) {
            until([&] { return readers() < 16; });
            WsClient c(server.port());
            tab(c);
            c.send_frame(0x2, " ");
            c.drop();
        }
        until([&] { return readers() == 0; }, milliseconds(30000));
        std::this_thread::sleep_for(milliseconds(500));
        f.set("300 drop-after-key: RSS growth", kb(rss() - before));
    }

    // Slow headers: 100 connections sending a byte every half second for 12 s.
    {
        std::vector<WsClient> slow;
        for (int i = 0; i < 100; ++i) {
            slow.emplace_back(server.port());
            slow.back().send_raw("GET / HTTP/1.1\r\n");
        }
        const auto started = Clock::now();
        std::size_t open = slow.size();
        long last_drop_ms = -1;
        while (Clock::now() - started < milliseconds(12000)) {
            std::size_t now_open = 0;
            for (auto& s : slow)
                if (!s.ended() && s.send_raw("X") && !s.wait_eof(milliseconds(0))) ++now_open;
            if (now_open < open)
                last_drop_ms = static_cast<long>(std::chrono::duration_cast<milliseconds>(Clock::now() - started).count());
            open = now_open;
            std::this_thread::sleep_for(milliseconds(500));
        }
        f.set("slowloris: still held after 12 s", std::to_string(open) + " of 100");
        f.set("slowloris: last dropped at", last_drop_ms < 0 ? "never" : std::to_string(last_drop_ms) + " ms");
    }

    // Half-open connections: 500 silent ones, then a real page request.
    {
        std::vector<WsClient> idle;
        for (int i = 0; i < 500; ++i) idle.emplace_back(server.port());
        std::this_thread::sleep_for(milliseconds(200));
        f.set("500 half-open: server descriptors", std::to_string(fd_count(pid)));
        WsClient c(server.port());
        c.send_raw("GET / HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
        std::string answer;
        until([&] {
            char buffer[4096];
            const ssize_t n = recv(c.fd(), buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) answer.append(buffer, static_cast<std::size_t>(n));
            return answer.find("\r\n") != std::string::npos || n == 0;
        }, milliseconds(3000));
        f.set("500 half-open: a page request answered", answer.starts_with("HTTP/1.1 200") ? "yes" : "no");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string websocketd = argc > 1 ? argv[1] : "/usr/bin/websocketd";
    const fs::path site = fs::temp_directory_path() / ("qp-web-bench-" + std::to_string(getpid()));
    fs::create_directories(site);
    std::ofstream(site / "index.html") << "<!doctype html><title>Quillpost</title>\n";
    std::vector<std::pair<std::string, Figures>> results;
    for (const auto& who : candidates(websocketd, site)) {
        if (websocketd == "none" && who.name == "websocketd") continue;
        std::fprintf(stderr, "web_bench: measuring %s\n", who.name.c_str());
        Figures f;
        measure(who, f);
        results.emplace_back(who.name, f);
    }
    fs::remove_all(site);
    std::vector<std::string> rows;
    for (const auto& [name, f] : results)
        for (const auto& [row, value] : f.rows)
            if (std::find(rows.begin(), rows.end(), row) == rows.end()) rows.push_back(row);
    std::printf("%-40s", "");
    for (const auto& r : results) std::printf(" %18s", r.first.c_str());
    std::printf("\n");
    for (const auto& row : rows) {
        std::printf("%-40s", row.c_str());
        for (const auto& r : results) {
            const std::string* value = r.second.get(row);
            std::printf(" %18s", value ? value->c_str() : "-");
        }
        std::printf("\n");
    }
    return 0;
}
