// Terminal modes on a pseudo-terminal: raw while changed, as found after, however often changed.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "console/terminal.h"

// Goes raw five times and undoes it once: the single terminal_restore must bring back the flags
// found before the first change, not those of a later raw state.
TEST(Terminal, EveryChangeIsUndoneEvenPastTheUndosItHolds)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios found{};
    ASSERT_EQ(tcgetattr(slave, &found), 0);
    for (int i = 0; i < 5; ++i)
        terminal_enter_raw(slave, slave);
    termios raw{};
    ASSERT_EQ(tcgetattr(slave, &raw), 0);
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
    terminal_restore();
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, found.c_lflag);
    EXPECT_EQ(after.c_iflag, found.c_iflag);
    EXPECT_EQ(after.c_oflag, found.c_oflag);
    ::close(slave);
    ::close(master);
}

// A signal mask survives fork and exec, so a program can start with signals its parent blocked.
// Installing the handlers must unblock these seven and leave the rest of the mask alone.
TEST(Terminal, SignalsTheParentBlockedAreUnblockedOnceHandled)
{
    const int handled[] = {SIGHUP, SIGINT, SIGTERM, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH};
    sigset_t blocked, saved;
    sigemptyset(&blocked);
    for (int sig : handled)
        sigaddset(&blocked, sig);
    sigaddset(&blocked, SIGUSR1);  // not ours: left as the parent set it
    ASSERT_EQ(sigprocmask(SIG_BLOCK, &blocked, &saved), 0);
    terminal_install_signals(-1);
    sigset_t now;
    // With a null set sigprocmask changes nothing and only reports the current mask.
    ASSERT_EQ(sigprocmask(SIG_SETMASK, nullptr, &now), 0);
    for (int sig : handled)
        EXPECT_EQ(sigismember(&now, sig), 0) << "signal " << sig << " still blocked";
    EXPECT_EQ(sigismember(&now, SIGUSR1), 1);
    // The mask and handlers belong to the whole process, so put them back for the tests that
    // follow.
    sigprocmask(SIG_SETMASK, &saved, nullptr);
    for (int sig : handled)
        signal(sig, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
}
