/* The least a reader can do: plays back recorded screens, the first at start and
   the next for every byte read, each in one write(2). The benchmark measures the
   reader against it on the same terminal, with the same bytes. */

#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

/* The playback file: for each screen a 4-byte little-endian length, then its bytes. */
int main(int argc, char** argv)
{
    if (argc != 2) {
        fputs("usage: quillpost-reference PLAYBACK\n", stderr);
        return 2;
    }
    const int fd = open(argv[1], O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0)
        return 1;
    const size_t size = (size_t)st.st_size;
    const unsigned char* data = size ? mmap(NULL, size, PROT_READ, MAP_PRIVATE, fd, 0) : NULL;
    if (size && data == MAP_FAILED)
        return 1;

    struct termios t;
    if (tcgetattr(STDIN_FILENO, &t) == 0) {
        t.c_iflag &= ~(tcflag_t)(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
        t.c_lflag &= ~(tcflag_t)(ECHO | ECHONL | ICANON | IEXTEN);
        t.c_oflag &= ~(tcflag_t)OPOST;
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &t);
    }

    size_t at = 0;
    for (;;) {
        if (at + 4 > size)
            return 0;
        uint32_t len;
        memcpy(&len, data + at, 4);
        at += 4;
        if (len > size - at)
            return 1;
        if (len && write(STDOUT_FILENO, data + at, len) != (ssize_t)len)
            return 1;
        at += len;
        unsigned char key;
        if (read(STDIN_FILENO, &key, 1) != 1)
            return 0;
    }
}
