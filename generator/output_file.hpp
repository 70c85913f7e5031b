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
// target's folder; then closes that file and renames it over the target. When anything
// fails, or `produce` throws, the temporary is removed, the target is left untouched, and the
// error is thrown on. The bytes are not forced to disk before the rename: that alone would cost
// more than copying the file, and the output can always be made again from the inputs, which
// are never written.
void write_file_atomically(const std::filesystem::path& target,
                           const std::function<void(const ChunkSink&)>& produce);

}  // namespace generator
