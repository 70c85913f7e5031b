// The program's text on its standard streams: its own lines on standard error, the formats'
// diagnostic lines on standard output.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "formats/diagnostic.hpp"
#include "program/messages.hpp"

namespace program {

// Writes one line of UTF-8 text to standard error.
void print_error_line(std::string_view utf8);

// Shows a message on standard error, its lines after the first indented. On a console its lines
// are wrapped to the console's width (less one column: a full line makes some consoles add a
// blank one), their continuations indented; anywhere else they are not.
void print_message(const Message& message, Language language);

// The message's lines as a console of `width` columns shows them.
std::vector<std::string> console_lines(const Message& message, std::size_t width,
                                       Language language);

// A text of many lines (the help) as a console of `width` columns shows it: each of its lines
// wrapped, the lines that continue one indented as the line is.
std::string page_text(const Message& message, std::size_t width, Language language);

// Writes a text of many lines to standard output, wrapped to its console's width, or to 80
// columns when it is not a console; false when it could not all be written.
bool print_page(const Message& message, Language language);

// Prints the diagnostic's line `count` times on standard output, handed over in blocks of many
// lines.
void print_diagnostic_lines(formats::Diagnostic diagnostic, std::size_t count);

// Shows `prompt` and waits for Enter.
void pause(std::string_view prompt);

}  // namespace program
