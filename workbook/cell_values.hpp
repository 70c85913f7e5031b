// Numbers as the parts of a workbook write them in attributes and values: plain decimal text,
// blanks around it allowed.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace workbook {

// A count or an index ("12"); none when it is not one or passes `most`.
std::optional<std::uint64_t> parse_unsigned(std::string_view text, std::uint64_t most);

// A finite number ("-1.5E+3"); none when it is not one.
std::optional<double> parse_number(std::string_view text);

}  // namespace workbook
