#pragma once
// Reads a UTF-8 content source and turns it into code page 437 bytes.

#include <string>
#include <vector>

#include "tools/qpc/fault.h"

// The source line (from 1) of a byte offset, given the offset of each line's start.
int source_line_of(const std::vector<std::size_t>& line_start, std::size_t offset);

struct SourceText {
    std::string bytes;                    // code page 437, LF line breaks, ESC kept
    std::vector<std::size_t> line_start;  // offset in bytes of each source line

    int line_of(std::size_t offset) const { return source_line_of(line_start, offset); }
};

enum class SourceKind { art, prose };

// The largest source read: far above any screen or article, so a file that never ends is a fault.
inline constexpr std::size_t source_max_bytes = 1024 * 1024;

// Decodes a file; every character outside code page 437 or the screen format is a fault.
// Art may carry ESC and the card and arrow symbols; prose carries neither.
SourceText source_read(const std::string& path, SourceKind kind, Faults& faults);
SourceText source_decode(const std::string& file, const std::string& utf8, SourceKind kind, Faults& faults);

// The low symbol bytes that art screens may hold (hearts, diamonds, clubs, spades, arrows, section).
bool source_allowed_symbol(unsigned char byte);
