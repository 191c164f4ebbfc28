#pragma once
// Checks the texts the reader writes itself (its prompt and notices) as the issue's own are checked.

#include <span>
#include <string>

#include "content/reader_constants.h"
#include "tools/qpc/fault.h"

// Each text holds only printed bytes, line breaks and whole sequences, and fits the 80 x 25
// screen from its row on both kinds of display; `file` is where the texts are written, and a
// fault names the line there that defines the text.
void reader_text_check(std::span<const ReaderText> texts, const std::string& file, Faults& faults);
