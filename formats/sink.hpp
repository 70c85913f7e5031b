// The sink that a writer hands a file's bytes to, on its own: a caller that only passes the bytes
// on needs none of the record walks.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace formats {

// Receives the bytes of a file being written, chunk after chunk.
using ByteSink = std::function<void(std::span<const std::uint8_t>)>;

}  // namespace formats
