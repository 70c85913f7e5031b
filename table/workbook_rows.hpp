// The workbook reader's side of the table: each row of the active sheet made the grammar's row,
// each cell the text that the CSV would hold for its stored value.
#pragma once

#include <string>
#include <string_view>

#include "table/row_grammar.hpp"
#include "table/system_table.hpp"

namespace table {

// A stored number as a cell's text: rounded to 15 significant digits, as spreadsheets show
// them, then in plain decimal ("3", "2.6", "-0.001", "100000000000000000000").
std::string decimal_text(double value);

// Hands the rows of the workbook `file`'s active sheet to `grammar`; `complete` tells whether
// it read them all. Throws TableError for a file that is no readable workbook.
SheetSource read_workbook_rows(std::string_view file, RowGrammar& grammar, bool& complete);

}  // namespace table
