// Telnet end to end on 127.0.0.1: the test listens, Debian's telnet client
// connects from a pseudo-terminal the test types on, and the accepted socket is
// the reader's input and output.

#include <csignal>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/e2e/door_line.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/expected_output.h"

namespace e2e {
namespace {

// A run of plain text from a screen, to know it when it arrives through the client.
std::string marker_of(std::string_view screen)
{
    std::string best, run;
    for (char ch : screen) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F && c != '[') {
            run += ch;
            if (run.size() > best.size())
                best = run;
        } else {
            run.clear();
        }
    }
    return best.substr(0, 40);
}

// Debian's telnet on a pseudo-terminal of its own, typed on by the test.
class TelnetClient {
public:
    explicit TelnetClient(int port)
    {
        winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        pid_ = ::forkpty(&master_, nullptr, nullptr, &ws);
        if (pid_ < 0)
            throw std::runtime_error("forkpty");
        if (pid_ == 0) {
            const std::string p = std::to_string(port);
            ::execlp("telnet", "telnet", "127.0.0.1", p.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~TelnetClient()
    {
        end();
        ::close(master_);
    }
    void end()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }
    void type(std::string_view keys)
    {
        if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
            throw std::runtime_error("typing to the client");
    }
    // Reads the client's screen output until it holds needle after from; false on timeout.
    bool wait_for(std::string_view needle, std::size_t from = 0)
    {
        const auto deadline = Clock::now() + ready_timeout;
        while (seen_.find(needle, from) == std::string::npos) {
            const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return false;
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) > 0) {
                char buf[4096];
                const ssize_t n = ::read(master_, buf, sizeof buf);
                if (n <= 0)
                    return false;
                seen_.append(buf, static_cast<std::size_t>(n));
            }
        }
        return true;
    }
    // Waits until the client has put its terminal into character mode with no local echo.
    bool wait_for_character_mode()
    {
        const auto deadline = Clock::now() + ready_timeout;
        for (;;) {
            termios t{};
            if (::tcgetattr(master_, &t) == 0 && !(t.c_lflag & (ICANON | ECHO)))
                return true;
            if (Clock::now() > deadline)
                return false;
            wait_for("\x01\x02\x03", seen_.size());  // reads what comes meanwhile; never found
        }
    }
    std::size_t seen_size() const { return seen_.size(); }
    const std::string& seen() const { return seen_; }

private:
    pid_t pid_ = -1;
    int master_ = -1;
    std::string seen_;
};

TEST(Telnet, ARealClientReadsTheIssueInCharacterMode)
{
    Listener listener;
    TelnetClient client(listener.port());
    const int line = listener.accept_one();
    ASSERT_GE(line, 0) << "the client never connected";
    const int fds[3] = {line, line, STDERR_FILENO};
    Child reader = Child::with_descriptors({}, {"LANG=C", "TERM=xterm"}, fds, -1, -1);
    ::close(line);

    // The client's answers to the offers are no key: the intro waits for a real one.
    ASSERT_TRUE(client.wait_for(marker_of(intro_screens[0].view()))) << printable(client.seen());
    ASSERT_TRUE(client.wait_for_character_mode()) << "the client stayed in line mode";
    ASSERT_TRUE(reader.wait_for_key_wait()) << reader.syscall_line();
    EXPECT_EQ(std::string::npos, client.seen().find(marker_of(intro_screens[1].view()))) << "the intro was skipped";

    // Enter is one key (CR NUL on the wire): the E after it is not eaten as a scan code.
    std::size_t from = client.seen_size();
    client.type("\r");
    ASSERT_TRUE(client.wait_for(marker_of(intro_screens[1].view()), from));
    from = client.seen_size();
    client.type("\r");
    ASSERT_TRUE(client.wait_for(marker_of(main_menu_screen.view()), from));
    ASSERT_TRUE(reader.wait_for_key_wait());
    from = client.seen_size();
    client.type("E");
    ASSERT_TRUE(client.wait_for(marker_of(editors_section.menu.view()), from)) << "Enter was two keys";

    // Arrows and F1 decode: Down turns the page; F1 opens the help box, which takes the next key.
    const Article& a = editors_section.articles[0];
    ASSERT_TRUE(reader.wait_for_key_wait());
    from = client.seen_size();
    client.type("A");
    ASSERT_TRUE(client.wait_for(marker_of(a.pages[0].view()), from));
    ASSERT_TRUE(reader.wait_for_key_wait());
    from = client.seen_size();
    client.type("\x1b[B");
    ASSERT_TRUE(client.wait_for(marker_of(a.pages[1].view()), from)) << "Down did not turn the page";
    ASSERT_TRUE(reader.wait_for_key_wait());
    client.type("\x1b");
    ASSERT_TRUE(client.wait_for(marker_of(editors_section.menu.view()), from));
    ASSERT_TRUE(reader.wait_for_key_wait());
    client.type("\x1bOP");
    ASSERT_TRUE(reader.wait_for_key_wait());
    client.type("A");  // closes the box
    ASSERT_TRUE(reader.wait_for_key_wait());
    from = client.seen_size();
    client.type("A");
    ASSERT_TRUE(client.wait_for(marker_of(a.pages[0].view()), from)) << "F1 was not one key";

    // Closing the client ends the reader, status 0.
    ASSERT_TRUE(reader.wait_for_key_wait());
    const auto since = Clock::now();
    client.end();
    const auto end = reader.wait_exit(prompt_bound, since);
    ASSERT_TRUE(end) << "still running after the client went";
    print_figure("telnet client closed", *end);
    EXPECT_TRUE(exited_zero(end->status)) << describe_status(end->status);
}

}  // namespace
}  // namespace e2e
