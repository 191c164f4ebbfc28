// quillpost-look: prints one stored screen by name, as the reader would send it.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/output_encoder.h"
#include "content/screen_index.h"

int main(int argc, char** argv)
{
    const auto screens = stored_screens();
    if (argc != 2 || std::string(argv[1]) == "--list") {
        for (const StoredScreen& s : screens)
            std::printf("%s\n", s.name.c_str());
        return argc == 2 ? 0 : 2;
    }
    for (const StoredScreen& s : screens) {
        if (s.name != argv[1])
            continue;
        std::string sent, out;
        output_screen(s.bytes, sent);
        const Charset charset = charset_choose({true, std::getenv("LC_ALL"), std::getenv("LC_CTYPE"),
                                                std::getenv("LANG"), std::getenv("TERM")});
        output_encode(sent, charset, out);
        std::fwrite(out.data(), 1, out.size(), stdout);
        return 0;
    }
    std::fprintf(stderr, "no stored screen is called %s; --list names them all\n", argv[1]);
    return 1;
}
