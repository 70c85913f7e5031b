// Writing the output so that it either holds all the new bytes or stays exactly as it was.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <stdexcept>

namespace generator {

// The output could not be written; the message names the file and the reason (UTF-8).
class OutputError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

using ChunkSink = std::function<void(std::span<const std::uint8_t>)>;

// Calls `produce` with a sink that writes each chunk it is given to a new temporary file in the
// target's folder; then flushes that file to disk and renames it over the target. When anything
// fails, or `produce` throws, the temporary is removed, the target is left untouched, and the
// error is thrown on.
void write_file_atomically(const std::filesystem::path& target,
                           const std::function<void(const ChunkSink&)>& produce);

}  // namespace generator
