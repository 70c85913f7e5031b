// A row's cells from UTF-8 (a CSV saved as UTF-8, a workbook's text) to code page 932, as
// Windows converts them.
#pragma once

#include <cstddef>
#include <vector>

#include "table/row_cells.hpp"

namespace table {

// Converts the cells of row `line`; returns the cells that cannot be: bad_utf8, or
// not_code_page_932 with the character. Cells that fail keep their UTF-8.
std::vector<TableProblem> convert_cells(RowCells& cells, std::size_t line);

}  // namespace table
