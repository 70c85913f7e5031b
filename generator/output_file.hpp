// Writing the output so that it either holds all the new bytes or stays exactly as it was.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>

namespace generator {

// The output could not be written; the message names the file and the reason (UTF-8).
class OutputError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Writes the bytes to a new temporary file in the target's folder, flushes it to disk and renames
// it over the target. On failure the temporary is removed and the target is left untouched.
void write_file_atomically(const std::filesystem::path& target,
                           std::span<const std::uint8_t> bytes);

}  // namespace generator
