// What ends a run from outside: an input that shrinks while it is mapped (SIGBUS on POSIX), and
// Ctrl+C, a closed terminal or window, a request to terminate or any other terminating signal.
// Each ends the run at once without leaving its temporary output behind; a shrunk input also
// says so.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "platform/files.hpp"

namespace platform {

// Installs the handlers, once: every terminating signal that can be caught and was not ignored
// when the program started (as under nohup) removes the registered temporary file and then
// ends the process as the signal would; SIGXFSZ is ignored, so that a write beyond the file
// size limit fails and is reported. On Windows: Ctrl+C, Ctrl+Break and closing the window.
void prepare_interruptions();

// While it lives, a fault reading `bytes` (the mapping of an input whose file shrank) writes
// `message` to standard error, removes the temporary output file if one is registered, and ends
// the process with exit code 1. The message is rendered beforehand: a signal handler cannot.
class MappingWatch {
  public:
    MappingWatch(std::span<const std::uint8_t> bytes, std::string message);
    MappingWatch(const MappingWatch&) = delete;
    MappingWatch& operator=(const MappingWatch&) = delete;
    ~MappingWatch();

  private:
    // Its place among the watched mappings; Windows watches none.
    [[maybe_unused]] std::size_t slot_;
    std::string message_;
};

// For the platform's files alone (Folder::create_temporary() and forget_temporary()): the one
// temporary file that an interruption removes. POSIX: `name` in the folder of descriptor
// `where`; Windows: `where` is a handle of the file itself, through which it is marked for
// deletion.
void register_temporary(NativeHandle where, const std::filesystem::path& name);
void clear_temporary();

// Runs `action` with interruptions held off, so that a handler never sees a half-made
// registration.
void with_interruptions_held(const std::function<void()>& action);

}  // namespace platform
