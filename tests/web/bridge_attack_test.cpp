// quillpost-web as a hostile caller meets it: its site, origins, keys, ends, floods, slow senders and full lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "tests/web/ws_client.h"

namespace {

using namespace webtest;
namespace fs = std::filesystem;

#ifdef QUILLPOST_SANITIZED
constexpr bool memory_measured = false;  // the sanitizers' own bookkeeping grows with use
#else
constexpr bool memory_measured = true;
#endif

std::string slurp(const fs::path& path) { return read_text(path.string()); }

// The bridge's descriptors, for failure messages.
std::string descriptors(pid_t pid)
{
    std::string out;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        // A descriptor may close between the listing and this call; the error_code overload then
        // gives an empty target instead of throwing.
        std::error_code ignored;
        out += entry.path().filename().string() + "=" + fs::read_symlink(entry.path(), ignored).string() + " ";
    }
    return out;
}

// A site of two files and a bridge over the stand-in reader.
class Bridge : public ::testing::Test {
protected:
    // Builds the site and launches the bridge on it. A test calls this first: server_ is null
    // until then, and pid(), port() and host() go through it.
    void start(int maxforks = 4, std::vector<std::string> extra = {})
    {
        dir_ = fs::temp_directory_path() / ("qp-bridge-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "site" / "sub");
        std::ofstream(dir_ / "site" / "index.html") << "<!doctype html><title>q</title>\n";
        std::ofstream(dir_ / "site" / "quillpost.js") << "'use strict';\n";
        // These three must stay out of reach: a dot file, a file in a subdirectory, and one beside
        // the site directory. The first test asks for each and expects 404.
        std::ofstream(dir_ / "site" / ".hidden") << "not shown\n";
        std::ofstream(dir_ / "site" / "sub" / "deep.txt") << "not shown\n";
        std::ofstream(dir_ / "outside.txt") << "not shown\n";
        trace_ = dir_ / "trace";
        std::vector<std::string> args{QUILLPOST_WEB_BIN, "--port", "0", "--maxforks", std::to_string(maxforks),
                                      "--reader", ECHO_READER_BIN, "--site", (dir_ / "site").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        server_ = std::make_unique<Server>(args, std::vector<std::string>{"QP_ECHO_TRACE=" + trace_.string()});
        ASSERT_TRUE(server_->ok()) << "the bridge did not say where it listens";
    }

    void TearDown() override
    {
        // Stop the bridge before its directory goes, and require a normal exit with status 0, so a
        // crash shows up here even when the test's own checks passed.
        if (server_) {
            const int status = server_->stop();
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the bridge ended with status " << status;
        }
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    pid_t pid() const { return server_->pid(); }
    int port() const { return server_->port(); }
    std::string host() const { return "127.0.0.1:" + std::to_string(port()); }
    long rss() const { return status_kb(pid(), "VmRSS"); }
    std::size_t readers() const { return children_of(pid()).size(); }

    // A tab with its reader started: the reader's first line is what it was given.
    WsClient tab(std::string* hello = nullptr)
    {
        // The checks are EXPECT because ASSERT returns without a value, which does not compile in
        // a function returning a WsClient. Once the first line is read, the caller knows the
        // reader runs.
        WsClient c(port());
        EXPECT_EQ(c.upgrade(server_->origin(), host()), 101);
        const auto said = c.read_until("\n");
        EXPECT_TRUE(said) << "no reader spoke";
        if (hello && said) *hello = *said;
        return c;
    }

    // Sends a raw request and reads the whole answer (the bridge closes after it).
    std::string ask(std::string_view request)
    {
        WsClient c(port());
        c.send_raw(request);
        std::string got;
        until([&] {
            char buffer[65536];
            // MSG_DONTWAIT keeps the poll from blocking: 0 means the bridge has closed and the
            // answer is complete, EAGAIN that nothing has come yet; another error ends the reading
            // with what was received.
            const ssize_t n = recv(c.fd(), buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
            return n == 0 || (n < 0 && errno != EAGAIN);
        });
        return got;
    }

    fs::path dir_, trace_;
    std::unique_ptr<Server> server_;
};

TEST_F(Bridge, ServesOnlyTheSitesOwnFilesWithItsSecurityFields)
{
    start();
    struct Case {
        std::string request;
        std::string status;  // the answer's first line
        std::string has;     // a piece the answer holds
    };
    // Begins by ending the request line and closes with the empty line that ends the headers, so a
    // case writes only what comes before.
    const std::string h = "\r\nHost: " + host() + "\r\n\r\n";
    const Case cases[] = {
        {"GET / HTTP/1.1" + h, "HTTP/1.1 200 OK", "<!doctype html><title>q</title>"},
        {"GET /index.html?reload=1 HTTP/1.1" + h, "HTTP/1.1 200 OK", "Content-Type: text/html; charset=utf-8"},
        {"GET /quillpost.js HTTP/1.0" + h, "HTTP/1.1 200 OK", "Content-Type: text/javascript"},
        {"HEAD / HTTP/1.1" + h, "HTTP/1.1 200 OK", "Content-Length: 32\r\n"},
        {"GET /../outside.txt HTTP/1.1" + h, "HTTP/1.1 404 Not Found", "404"},
        {"GET /%2e%2e/outside.txt HTTP/1.1" + h, "HTTP/1.1 404 Not Found", "404"},
        {"GET /sub/deep.txt HTTP/1.1" + h, "HTTP/1.1 404 Not Found", "404"},
        {"GET /.hidden HTTP/1.1" + h, "HTTP/1.1 404 Not Found", "404"},
        {"GET //etc/passwd HTTP/1.1" + h, "HTTP/1.1 404 Not Found", "404"},
        {"POST / HTTP/1.1" + h, "HTTP/1.1 405 Method Not Allowed", "Allow: GET, HEAD"},
        {"BREW /pot HTCPCP/1.0" + h, "HTTP/1.1 400 Bad Request", "400"},
        {"GET / HTTP/1.1\r\nX-Pad: " + std::string(9000, 'a') + h, "HTTP/1.1 431 Request Header Fields Too Large", "431"},
    };
    for (const auto& c : cases) {
        const std::string got = ask(c.request);
        EXPECT_EQ(got.substr(0, got.find("\r\n")), c.status) << c.request.substr(0, 40);
        EXPECT_NE(got.find(c.has), std::string::npos) << c.request.substr(0, 40) << "\n" << got.substr(0, 300);
        EXPECT_NE(got.find("Content-Security-Policy: default-src 'self'; style-src 'self' 'unsafe-inline'; connect-src 'self'\r\n"),
                  std::string::npos) << c.request.substr(0, 40);
        EXPECT_NE(got.find("X-Content-Type-Options: nosniff\r\n"), std::string::npos) << c.request.substr(0, 40);
        // The HEAD answer still states 32, the size of index.html with its newline, yet must end
        // at the headers' empty line.
        if (c.request.starts_with("HEAD")) {
            EXPECT_TRUE(got.ends_with("\r\n\r\n")) << "a HEAD answer carries no body";
        }
    }
}

TEST_F(Bridge, OnlyThePagesOwnOriginGetsAReader)
{
    start();
    const std::string own = server_->origin();
    struct Case {
        std::string origin;
        std::string host;
        int status;
    };
    // An origin is scheme, host and port together, so localhost and the neighbouring port are
    // foreign although they lead to the same machine. At 65535 the next port would be out of
    // range, so 1 is used.
    const Case cases[] = {
        {own, host(), 101},
        {"http://elsewhere.example", host(), 403},
        {"", host(), 403},  // a browser always names its page's origin
        {"http://localhost:" + std::to_string(port()), host(), 403},
        {"http://127.0.0.1:" + std::to_string(port() == 65535 ? 1 : port() + 1), host(), 403},
        {"null", host(), 403},
    };
    for (const auto& c : cases) {
        WsClient client(port());
        EXPECT_EQ(client.upgrade(c.origin, c.host), c.status) << "Origin: " << c.origin;
        if (c.status != 101) {
            EXPECT_TRUE(client.wait_eof()) << "a refused upgrade keeps its connection";
        }
    }
    // The accepted case had a reader too, whose client is gone by now; polling gives that reader
    // time to end.
    EXPECT_TRUE(until([&] { return readers() == 0; })) << "a refused upgrade started a reader";
}

TEST_F(Bridge, KeysGoToTheReaderAndItsScreensComeBack)
{
    start(4, {"--log", "/dev/null", "--idle", "5m", "--time-limit", "90s"});
    std::string hello;
    WsClient c = tab(&hello);
    // The client's own end of the connection is the bridge's peer, and the reader must be told its
    // address and port. getsockname gives the port in network byte order, hence ntohs.
    sockaddr_in mine{};
    socklen_t length = sizeof mine;
    getsockname(c.fd(), reinterpret_cast<sockaddr*>(&mine), &length);
    EXPECT_EQ(hello, "ready REMOTE_ADDR=127.0.0.1 REMOTE_PORT=" + std::to_string(ntohs(mine.sin_port)) +
                     " --charset utf8 --log /dev/null --idle 5m --time-limit 90s\n");

    struct Case {
        std::vector<std::pair<std::uint8_t, std::string>> frames;  // opcode (0 continues), payload; the last ends it
        std::string echoed;
    };
    const Case cases[] = {
        {{{0x2, "e"}}, "e"},
        {{{0x1, "\x1b[6~"}}, "\x1b[6~"},
        {{{0x2, "a"}, {0x0, "b"}, {0x0, "c"}}, "abc"},
        {{{0x2, std::string(4096, 'k')}}, std::string(4096, 'k')},  // the largest message taken
    };
    for (const auto& k : cases) {
        // Only a case's last frame has the final flag set, so a, b and c go out as one message and
        // come back as abc.
        for (std::size_t i = 0; i < k.frames.size(); ++i)
            ASSERT_TRUE(c.send_frame(k.frames[i].first, k.frames[i].second, i + 1 == k.frames.size()));
        EXPECT_EQ(c.read_until(k.echoed).value_or("(nothing)"), k.echoed);
    }
    // A ping between keys is answered, and the keys after it still arrive.
    c.send_frame(0x9, "hi");
    const auto pong = c.read_frame();
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->opcode, 0xA);
    EXPECT_EQ(pong->payload, "hi");
    c.send_frame(0x2, "r");
    EXPECT_EQ(c.read_until("r").value_or(""), "r");
}

TEST_F(Bridge, EachEndIsToldAndFreed)
{
    start();
    ask("GET / HTTP/1.1\r\nHost: " + host() + "\r\n\r\n");  // the loop has started once answered
    // First and last match coincide when at most one socket is listed, the listening one. Without
    // this wait the connection used by ask could still be open and be counted in the baseline.
    const auto only_listening = [&] { return descriptors(pid()).find("socket:") == descriptors(pid()).rfind("socket:"); };
    ASSERT_TRUE(until(only_listening));
    const int fds_at_start = fd_count(pid());
    // The reader ends: the tab hears a normal close after the reader's last words.
    {
        WsClient c = tab();
        c.send_frame(0x2, "Q");
        EXPECT_EQ(c.read_until("bye\n").value_or(""), "bye\n");
        EXPECT_EQ(c.wait_close(), 1000);
        EXPECT_TRUE(c.wait_eof());
    }
    // The tab goes (closed properly, or vanished): the reader's input ends and it is reaped.
    for (const bool vanish : {false, true}) {
        WsClient c = tab();
        // Waiting for exactly one also outlasts a reader left from the round before, so at(0)
        // below is this tab's own.
        ASSERT_TRUE(until([&] { return readers() == 1; }));
        const pid_t reader = children_of(pid()).at(0);
        if (vanish) {
            c.drop();
        } else {
            // A close frame's payload starts with its code in network byte order: 0x03e9 is 1001,
            // going away, and the bridge must answer with the same code.
            c.send_frame(0x8, std::string("\x03\xe9", 2));
            EXPECT_EQ(c.wait_close(), 1001);
        }
        EXPECT_TRUE(until([&] { return slurp(trace_).find("eof " + std::to_string(reader)) != std::string::npos; }))
            << (vanish ? "a vanished" : "a closed") << " tab's reader never saw its input end";
        EXPECT_TRUE(until([&] { return readers() == 0 && fd_count(pid()) == fds_at_start; }))
            << readers() << " readers, descriptors " << descriptors(pid());
    }
}

TEST_F(Bridge, AMessageOverTheBoundIsRefusedBeforeItIsHeld)
{
    start();
    struct Case {
        const char* what;
        std::function<void(WsClient&)> send;
    };
    const std::string mib(1 << 20, 'x');
    const Case cases[] = {
        {"one frame that says 512 MiB", [&](WsClient& c) {
             // The header claims 512 MiB but brings no payload; up to 16 MiB then follows. A
             // failed send ends the loop, as the bridge may already have closed.
             c.send_frame(0x2, "", true, 512ull << 20);
             for (int i = 0; i < 16 && c.send_raw(mib); ++i) {}
         }},
        {"one 4097-byte text frame", [](WsClient& c) { c.send_frame(0x1, std::string(4097, 't')); }},
        {"fragments that add up past the bound", [](WsClient& c) {
             c.send_frame(0x2, std::string(2000, 'a'), false);
             // 2000 + 2000 still fits in 4096 and the third frame's 6000 does not. No final frame
             // is ever sent, so the refusal must come while fragments are still arriving.
             for (int i = 0; i < 2000 && c.send_frame(0x0, std::string(2000, 'b'), false); ++i) {}
         }},
    };
    // This tab gets the bridge's first-use allocations done before the memory baseline, and stays
    // open to show that refusing others leaves it working.
    WsClient warm = tab();
    warm.send_frame(0x2, "w");
    warm.read_until("w");
    const long before = rss();
    for (const auto& k : cases) {
        WsClient c = tab();
        // Sending needs its own thread, as it can block on full socket buffers while this one
        // waits for the close. The check below is EXPECT so that join is reached; destroying a
        // joinable thread would terminate the process.
        std::thread sender([&] { k.send(c); });
        EXPECT_EQ(c.wait_close(), 1009) << k.what;
        sender.join();
        if (memory_measured) {
            EXPECT_LT(rss() - before, 512) << k.what << ": the bridge held the message (KiB)";
        }
    }
    EXPECT_TRUE(until([&] { return readers() == 1; })) << "a refused tab's reader still runs";
    warm.send_frame(0x2, "still here");
    EXPECT_EQ(warm.read_until("still here").value_or(""), "still here");
}

TEST_F(Bridge, AReaderWritesOnlyAsFastAsItsTabReads)
{
    start();
    WsClient c = tab();
    ASSERT_TRUE(until([&] { return readers() == 1; }));
    const pid_t reader = children_of(pid()).at(0);
    const long before = rss();
    c.send_frame(0x2, "F");
    // The tab reads nothing: the reader ends up blocked writing into a full pipe.
    const auto blocked_in_write = [&] {
        // wchan names the kernel function a sleeping process waits in; pipe_write means the
        // reader's output pipe is full.
        return slurp("/proc/" + std::to_string(reader) + "/wchan").find("pipe_write") != std::string::npos;
    };
    ASSERT_TRUE(until(blocked_in_write)) << slurp("/proc/" + std::to_string(reader) + "/wchan");
    // The flood is 64 MiB, so growth under 200 KiB shows that the bridge stops taking output its
    // tab does not read.
    if (memory_measured) {
        EXPECT_LT(rss() - before, 200) << "the bridge held a stalled tab's output (KiB)";
    }
    // Nothing of it was lost: every byte arrives once the tab reads.
    std::size_t received = 0;
    std::string tail;
    while (!tail.ends_with("end of flood\n")) {
        const auto frame = c.read_frame();
        ASSERT_TRUE(frame) << "the output stopped after " << received << " bytes";
        received += frame->payload.size();
        // Keeps the last 16 bytes, enough for the 13-byte end marker even when frames split it.
        // With 20 bytes joined the cut starts at 4, with 5 at 0.
        tail = (tail + frame->payload).substr(std::max<std::size_t>(tail.size() + frame->payload.size(), 16) - 16);
    }
    EXPECT_EQ(received, (64u << 20) + 13);
}

TEST_F(Bridge, ABusyLineIsToldApartFromADrop)
{
    start(1);
    WsClient first = tab();
    WsClient second(port());
    // The upgrade succeeds although the only line is taken: the refusal follows as close code
    // 1013, which a page's script can read, while a failed upgrade would look like any lost
    // connection.
    EXPECT_EQ(second.upgrade(server_->origin(), host()), 101);
    EXPECT_EQ(second.wait_close(), 1013);
    EXPECT_EQ(readers(), 1u);
    first.send_frame(0x2, "Q");
    EXPECT_EQ(first.wait_close(), 1000);
    ASSERT_TRUE(until([&] { return readers() == 0; }));
    WsClient third = tab();
    third.send_frame(0x2, "z");
    EXPECT_EQ(third.read_until("z").value_or(""), "z") << "the freed line was not given to the next tab";
}

TEST_F(Bridge, SlowHeadersAreDroppedAndCannotCrowdOutOthers)
{
    start();
    // Slow senders: a byte of a header every half second, never ending it.
    std::vector<WsClient> slow;
    for (int i = 0; i < 40; ++i) {
        slow.emplace_back(port());
        slow.back().send_raw("GET / HTTP/1.1\r\n");
    }
    const auto started = Clock::now();
    std::size_t dropped = 0;
    while (dropped < slow.size() && Clock::now() - started < milliseconds(15000)) {
        dropped = 0;
        // Dropped means the end was seen, another byte cannot be sent, or the end can be read
        // without waiting. The count restarts each round, so no connection is counted twice.
        for (auto& s : slow)
            if (s.ended() || !s.send_raw("X") || s.wait_eof(milliseconds(0))) ++dropped;
        std::this_thread::sleep_for(milliseconds(500));
    }
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - started);
    EXPECT_EQ(dropped, slow.size()) << "slow headers still held after " << took.count() << " ms";
    EXPECT_LT(took.count(), 10000) << "slow headers outlived the header timeout";

    // Many half-open connections at once: the bound holds and a real request is still answered.
    std::vector<WsClient> idle;
    for (int i = 0; i < 300; ++i) idle.emplace_back(port());
    EXPECT_EQ(ask("GET / HTTP/1.1\r\nHost: " + host() + "\r\n\r\n").substr(0, 15), "HTTP/1.1 200 OK");
    EXPECT_TRUE(until([&] { return fd_count(pid()) <= 64 + 8; })) << fd_count(pid()) << " descriptors held";
    WsClient c = tab();
    c.send_frame(0x2, "k");
    EXPECT_EQ(c.read_until("k").value_or(""), "k") << "half-open connections kept a tab out";
}

TEST_F(Bridge, TabsThatSendAKeyAndVanishLeaveNothingBehind)
{
    start(16);
    const auto cycle = [&] {
        // Vanished tabs' readers take a moment to end. Starting a tab only below 8 readers keeps
        // them well under the 16 lines, so no round meets a busy line.
        ASSERT_TRUE(until([&] { return readers() < 8; }));
        WsClient c = tab();
        c.send_frame(0x2, "e");
        ASSERT_EQ(c.read_until("e").value_or(""), "e");
        c.drop();
    };
    // A hundred rounds first, so that memory and descriptors have settled before the baseline is
    // taken.
    for (int i = 0; i < 100; ++i) cycle();
    ASSERT_TRUE(until([&] { return readers() == 0; }));
    const long before = rss();
    const int fds_before = fd_count(pid());
    for (int i = 0; i < 2000; ++i) {
        cycle();
        // ASSERT inside the lambda leaves only the lambda; without this check the loop would run
        // on after a failure.
        if (HasFatalFailure()) return;
    }
    ASSERT_TRUE(until([&] { return readers() == 0; }));
    EXPECT_EQ(fd_count(pid()), fds_before);
    if (memory_measured) {
        EXPECT_LT(rss() - before, 256) << "2000 vanished tabs left memory behind (KiB)";
    }
}

}  // namespace
