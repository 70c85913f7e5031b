// A table out of shape, told once as the shape it is rather than as a problem in every cell:
// most rows fail alike because a column was inserted or deleted (they read once a cell is
// taken out of, or put into, each of them at one column); a row of totals at the bottom; a
// row whose cells stand one column to the right. Advice to clear a cell is left to the cell
// that alone is wrong.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "table/row_grammar.hpp"

namespace table {

struct TableShape {
    const std::vector<RowGrammar::FailedRow>& failed;  // in file order
    std::size_t rows_read;                             // stage rows, failed or not
    const std::array<std::int64_t, 6>& value_sums;     // of the rows that read
    bool last_row_failed;  // the table was read to its end, and its last row failed
};

// The problems as the user is to read them: those of the rows that the shape explains
// replaced by one that says it.
std::vector<TableProblem> reshaped_problems(std::vector<TableProblem> problems,
                                            const TableShape& shape);

}  // namespace table
