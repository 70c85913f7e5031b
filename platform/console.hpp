// The program's standard streams and its console. Standard output carries bytes as they are (the
// formats' diagnostic lines are Shift-JIS); standard error carries the program's own text, UTF-8
// in the program, shown correctly on any console. Nothing the program prints may land in a file
// it writes, and a reader of its output that goes away never stops a run.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace platform {

// At start: any of descriptors 0, 1 and 2 that is closed is opened on the null device, so that
// no file the program opens can take its place; SIGPIPE is ignored; on Windows the streams are
// put in binary mode, so that no line end is translated. Standard output gets a buffer of its
// own.
void prepare_streams();

// Whether standard output is a console (a terminal) rather than a file or a pipe.
bool stdout_is_console();

// Writes bytes to standard output through its buffer; what cannot be written is dropped.
void write_output(std::string_view bytes);

// Writes `text` to standard output and flushes it; false when it could not all be written.
bool write_output_now(std::string_view text);

// Flushes standard output's buffer.
void flush_output();

// Writes UTF-8 text to standard error: as UTF-16 to a Windows console, whatever its code page,
// and as UTF-8 bytes anywhere else. A missing standard handle is not written to.
void write_error(std::string_view utf8);

// How many columns standard error's console shows, when standard error is a console: its
// window's visible width (Windows) or the terminal's (POSIX), 80 when the system does not say.
// None when standard error goes to a file or a pipe.
std::optional<std::size_t> error_console_width();
// The same of standard output.
std::optional<std::size_t> output_console_width();

// Whether the program runs on a console of its own, as when it was double-clicked in Explorer
// (or a folder was dropped onto it): the window closes when the program ends. Never when it was
// started from a console or a script, or without console input. Always false outside Windows.
bool owns_its_console();

// Waits for Enter on the console.
void wait_for_enter();

}  // namespace platform
