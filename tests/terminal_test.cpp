// Terminal modes on a pseudo-terminal: raw while changed, as found after, however often changed.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "console/terminal.h"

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
