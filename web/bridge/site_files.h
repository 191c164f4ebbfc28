#pragma once
// The site the bridge shows: the regular files of one folder, read once at start, each with its whole response header.

#include <map>
#include <string>
#include <string_view>

struct SiteFile {
    std::string header;  // status line and fields, up to the blank line
    std::string body;
};

struct Site {
    std::map<std::string, SiteFile, std::less<>> files;  // by request path: "/name", and "/" for index.html
};

struct SiteLoad {
    Site site;
    std::string error;  // one line naming the fault; empty when loaded
};

// Reads every regular file directly in dir (no subfolders, no hidden files).
SiteLoad site_load(const std::string& dir);

// The file a request path names, or nullptr: the path is looked up, never joined to a folder.
const SiteFile* site_find(const Site& site, std::string_view path);

// A whole small response with no file behind it (an error page).
std::string site_status_response(int status, std::string_view reason);

// The security fields every response carries.
std::string_view site_security_fields();
