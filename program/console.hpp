// The program's text on its standard streams: its own lines on standard error, the formats'
// diagnostic lines on standard output.
#pragma once

#include <cstddef>
#include <string_view>

#include "formats/diagnostic.hpp"

namespace program {

// Writes one line of UTF-8 text to standard error.
void print_error_line(std::string_view utf8);

// Prints the diagnostic's line `count` times on standard output, handed over in blocks of many
// lines.
void print_diagnostic_lines(formats::Diagnostic diagnostic, std::size_t count);

// Shows `prompt` and waits for Enter.
void wait_for_enter(std::string_view prompt);

}  // namespace program
