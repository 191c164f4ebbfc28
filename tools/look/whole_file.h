#pragma once
// Writes a file so that it is either whole under its name or not there at all.

#include <string>
#include <string_view>

// Writes to a temporary name in the same folder, then renames it into place.
// Returns an empty string, or the reason it failed (nothing is left behind then).
std::string whole_file_write(const std::string& path, std::string_view bytes);
