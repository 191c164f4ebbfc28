#pragma once
// What --help and --version print.

#include <string>

std::string usage_text();
std::string version_text();
