#pragma once
// Whether two descriptors' stat records name the same file (or the same device).

#include <sys/stat.h>

inline bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_rdev == b.st_rdev;
}
