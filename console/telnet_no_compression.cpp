// The door never offers telnet compression (MCCP), so libtelnet's calls into
// zlib are answered here, each one failing: libtelnet then goes on
// uncompressed, and the reader carries no copy of zlib.

#include <zlib.h>

extern "C" {

int deflateInit_(z_streamp, int, const char*, int)
{
    return Z_VERSION_ERROR;
}

int inflateInit_(z_streamp, const char*, int)
{
    return Z_VERSION_ERROR;
}

int deflate(z_streamp, int)
{
    return Z_STREAM_ERROR;
}

int inflate(z_streamp, int)
{
    return Z_STREAM_ERROR;
}

int deflateEnd(z_streamp)
{
    return Z_STREAM_ERROR;
}

int inflateEnd(z_streamp)
{
    return Z_STREAM_ERROR;
}

const char* zError(int)
{
    return "telnet compression is not offered";
}

}  // extern "C"
