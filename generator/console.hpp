// The program's console: standard output carries the formats' diagnostic lines as bytes;
// standard error carries the program's own messages, shown correctly on any system.
#pragma once

#include <string_view>

namespace generator {

// Puts the standard streams in binary mode, so that no line end is translated (Windows).
void prepare_console();

// Writes one line of UTF-8 text to standard error: as UTF-16 to a Windows console, whatever its
// code page, and as UTF-8 bytes anywhere else.
void print_error_line(std::string_view utf8);

// When the program was started on a console of its own (double-clicked in Explorer), waits for
// Enter so that its messages can be read before the window closes. Never waits when started from
// a console, from a script, or without console input.
void wait_if_own_console();

}  // namespace generator
