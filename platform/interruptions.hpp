// What ends a run from outside: an input that shrinks while it is mapped (SIGBUS on POSIX), and
// Ctrl+C, a closed terminal or window, a request to terminate or any other terminating signal.
// Each ends the run at once without leaving what the run made behind; a shrunk input also says
// so.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "platform/files.hpp"

namespace platform {

// Installs the handlers, once: every terminating signal that can be caught and was not ignored
// when the program started (as under nohup) removes the names registered as the run's own and
// then ends the process as the signal would; SIGXFSZ is ignored, so that a write beyond the file
// size limit fails and is reported. On Windows: Ctrl+C, Ctrl+Break and closing the window.
void prepare_interruptions();

// While it lives, a fault reading `bytes` (the mapping of an input whose file shrank) writes
// `message` to standard error, removes the names registered as the run's own, and ends the
// process with exit code 1. The message is rendered beforehand: a signal handler cannot.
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

// For the platform's files alone (Folder::create_temporary(), register_name() and forget_name()):
// the names that an interruption removes while they hold what the run put there, keyed by the
// name in the folder. POSIX: `folder` is the folder's descriptor, in which `key` is looked up;
// Windows: `where` is the whole path, and `own_handle`, when it is not no_handle, a handle of the
// run's own file through which it is marked for deletion (the run holds it without sharing
// delete access). An identity left empty matches nothing.
void track(const std::filesystem::path& key, NativeHandle folder,
           const std::filesystem::path& where, NativeHandle own_handle, const FileIdentity& own,
           const FileIdentity& copy_of);
void untrack(const std::filesystem::path& key);

// Runs `action` with interruptions held off, so that a handler never sees a half-made
// registration.
void with_interruptions_held(const std::function<void()>& action);

}  // namespace platform
