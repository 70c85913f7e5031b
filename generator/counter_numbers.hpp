// Counter numbers are 32-bit in texts and payloads and 16-bit in conditions and slot commands;
// arithmetic on them wraps as the stage editor's fields do.
#pragma once

#include <cstdint>

namespace generator {

inline std::int32_t add32(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// The low 16 bits of a value, for a 16-bit field.
inline std::int16_t low16(std::int32_t v) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(v)));
}

}  // namespace generator
