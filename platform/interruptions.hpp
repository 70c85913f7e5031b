// What ends a run from outside: an input that shrinks while it is mapped (SIGBUS on POSIX), and
// Ctrl+C, a closed terminal or a request to terminate. Each ends the run at once without leaving
// its temporary output behind; a shrunk input also says so.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace platform {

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
    std::size_t slot_;
    std::string message_;
};

// Registers the temporary output file that an interruption removes; an empty path clears it.
void remove_on_interruption(const std::filesystem::path& temporary);

}  // namespace platform
