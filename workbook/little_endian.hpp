// Little-endian numbers of a zip's headers, assembled from bytes that the caller has checked
// are there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace workbook {

inline std::uint16_t read_u16(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
}

inline std::uint32_t read_u32(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint32_t>(read_u16(bytes, at)) |
           static_cast<std::uint32_t>(read_u16(bytes, at + 2)) << 16;
}

}  // namespace workbook
