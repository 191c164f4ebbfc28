// quillpost-look: shows one stored screen by name, as the reader would send it,
// or writes every stored screen as an ANSI art file or a picture.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/stat.h>

#include "console/output_encoder.h"
#include "content/screen_index.h"
#include "tools/look/sauce.h"
#include "tools/look/screen_sauce.h"
#include "tools/look/screen_png.h"
#include "tools/look/whole_file.h"

namespace {

constexpr const char* usage =
    "usage: quillpost-look NAME       show one stored screen\n"
    "       quillpost-look --list     name every stored screen\n"
    "       quillpost-look --export DIR   write every screen as DIR/NAME.ans with a SAUCE record\n"
    "       quillpost-look --png DIR      write every screen as DIR/NAME.png\n";

int usage_error(const char* what)
{
    std::fprintf(stderr, "quillpost-look: %s\n%s", what, usage);
    return 2;
}

// "editors/a/3" becomes "editors-a-3".
std::string file_stem(const std::string& name)
{
    std::string out = name;
    for (char& c : out)
        if (c == '/')
            c = '-';
    return out;
}

bool folder_ready(const std::string& dir)
{
    if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "quillpost-look: cannot make %s: %s\n", dir.c_str(), std::strerror(errno));
        return false;
    }
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "quillpost-look: %s is not a folder\n", dir.c_str());
        return false;
    }
    return true;
}

enum class FileKind { ans, png };

int screens_write(const std::string& dir, FileKind kind)
{
    if (!folder_ready(dir))
        return 1;
    for (const SauceScreen& s : sauce_screens()) {
        const std::string path = dir + "/" + file_stem(s.name) + (kind == FileKind::ans ? ".ans" : ".png");
        std::string bytes;
        if (kind == FileKind::ans) {
            bytes = sauce_ans_file(s.bytes, s.info);
        } else {
            ScreenPicture picture = screen_png_render(s.bytes, s.info.columns, s.info.rows);
            if (picture.png.empty()) {
                std::fprintf(stderr, "quillpost-look: cannot render %s: %s\n", s.name.c_str(), picture.error.c_str());
                return 1;
            }
            bytes = std::move(picture.png);
        }
        const std::string reason = whole_file_write(path, bytes);
        if (!reason.empty()) {
            std::fprintf(stderr, "quillpost-look: cannot write %s: %s\n", path.c_str(), reason.c_str());
            return 1;
        }
    }
    return 0;
}

int screen_show(const std::string& name)
{
    for (const StoredScreen& s : stored_screens()) {
        if (s.name != name)
            continue;
        std::string sent, out;
        output_screen(s.bytes, sent);
        const Charset charset = charset_choose({true, std::getenv("LC_ALL"), std::getenv("LC_CTYPE"),
                                                std::getenv("LANG"), std::getenv("TERM")});
        output_encode(sent, charset, out);
        std::fwrite(out.data(), 1, out.size(), stdout);
        return 0;
    }
    std::fprintf(stderr, "no stored screen is called %s; --list names them all\n", name.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage_error("name a screen or an option");
    const std::string_view first = argv[1];
    if (first == "--help" || first == "-h") {
        std::fputs(usage, stdout);
        return 0;
    }
    if (first == "--export" || first == "--png") {
        if (argc != 3 || argv[2][0] == '\0')
            return usage_error(argc < 3 || argv[2][0] == '\0' ? "a folder must follow the option" : "too many arguments");
        return screens_write(argv[2], first == "--export" ? FileKind::ans : FileKind::png);
    }
    if (argc != 2)
        return usage_error("too many arguments");
    if (first == "--list") {
        for (const StoredScreen& s : stored_screens())
            std::printf("%s\n", s.name.c_str());
        return 0;
    }
    if (first.starts_with("-"))
        return usage_error(("unknown option " + std::string(first)).c_str());
    return screen_show(argv[1]);
}
