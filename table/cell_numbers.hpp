// What a number cell holds: a whole number as spreadsheets and Japanese input methods write it,
// or the slip that makes it none (a decimal, a currency or percent sign, an exponent).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "table/system_table.hpp"

namespace table {

struct CellNumber {
    std::optional<std::int64_t> value;  // just outside the 32-bit range when beyond it
    TableFault fault = TableFault::not_a_number;
    char32_t sign = 0;  // of a currency_sign fault
};

// Blanks around it, an optional minus sign and digits, each ASCII or full-width, thousands
// separators in groups of three (which only a quoted cell can hold), and a point followed by
// zeros alone. An empty cell is 0. `cell` is code page 932.
CellNumber parse_number(std::string_view cell);

bool fits_int32(std::int64_t v);

}  // namespace table
