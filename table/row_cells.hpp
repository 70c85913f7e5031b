// The cells of one row as a reader hands them to the grammar: the nine a row can use, and the
// first later one that is not blank. The CSV splitter and the workbook reader both make them;
// the grammar reads them whatever file they came from.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "table/system_table.hpp"

namespace table {

inline constexpr std::size_t cells_per_row = 9;

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }
inline bool is_blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return is_blank(c); });
}

struct RowCells {
    std::vector<std::string> row;  // up to nine, code page 932 once converted
    std::size_t extra_column = 0;  // the first later cell that is not blank; 0 when none
    std::string extra;             // its text
    // The columns (from 1) of formula cells saved without a value; their text is empty.
    std::vector<std::size_t> uncalculated;

    bool blank() const {
        return extra_column == 0 && uncalculated.empty() &&
               std::all_of(row.begin(), row.end(),
                           [](const std::string& c) { return is_blank(c); });
    }
};

// A problem at a line and column (0 where none applies), with the cell's text and the number
// it names.
inline TableProblem problem(TableFault fault, std::size_t line = 0, std::size_t column = 0,
                            std::string cell = {}, std::int64_t value = 0) {
    return {fault, line, column, std::move(cell), value, 0, 0};
}

}  // namespace table
