#include "door/usage.h"

#include "console/cp437.h"
#include "content/issue.h"
#include "door/version.h"

std::string usage_text()
{
    return "Usage: quillpost [/0] [OPTION]...\n"
           "Read one issue of Quillpost Magazine on a terminal or as a door.\n"
           "\n"
           "  /0                     start at page one: no intro, goodbye art or help box\n"
           "                         (as the first argument only)\n"
           "  --charset auto|cp437|utf8\n"
           "                         the output's character set; auto takes the first\n"
           "                         rule that decides: UTF-8 for a terminal whose locale\n"
           "                         says so; code page 437 with a dropfile, another\n"
           "                         locale or a board TERM (ansi, pc3, ...); else the\n"
           "                         caller is asked for 300 ms at most: telnet's CHARSET,\n"
           "                         its TERMINAL-TYPE, then where one test character\n"
           "                         left the cursor; no answer: code page 437\n"
           "  --telnet auto|on|off   speak telnet on the line (auto: on a socket, and on\n"
           "                         any line once the far end sends a telnet command)\n"
           "  --dropfile PATH        read DOOR32.SYS, DOOR.SYS or DORINFOn.DEF: caller,\n"
           "                         node, time left, emulation and, for a telnet\n"
           "                         caller, the socket\n"
           "  --socket FD            the caller's telnet socket, inherited as descriptor FD\n"
           "  --time-limit DURATION  end the visit after this long (with a dropfile's time\n"
           "                         left: the shorter of the two); 0 is off\n"
           "  --idle DURATION        end the visit after this long without a key; 0 is off\n"
           "                         (default: 10m for a door or a line that is no\n"
           "                         terminal, off on a terminal)\n"
           "  --log FILE             append one line per event of the visit to FILE\n"
           "  -h, --help             show this help and exit\n"
           "      --version          show the version and exit\n"
           "\n"
           "DURATION is whole seconds (90s) or minutes (10m, or a bare 10).\n"
           "Other arguments are ignored. Exit status: 0 on every way out of a visit,\n"
           "2 for a bad command line, dropfile or log file.\n";
}

std::string version_text()
{
    std::string text = "quillpost " QUILLPOST_VERSION "\nQuillpost Magazine, ";
    for (unsigned char c : catalogue.date)
        utf8_append(text, cp437_glyph(c));
    return text + "\n";
}
