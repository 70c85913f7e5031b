// The CSV reader: a table file's encoding settled (code page 932, or UTF-8 with or without its
// mark; UTF-16 and tab-separated text refused), its lines split into cells as spreadsheets write
// them, and each line's cells handed to the grammar as a row.
#pragma once

#include <string_view>

#include "table/row_grammar.hpp"

namespace table {

// Hands the rows of the CSV `bytes` to `grammar`; false when it stopped before the end. Throws
// TableError for a file that is not a comma-separated table at all.
bool read_csv_rows(std::string_view bytes, RowGrammar& grammar);

}  // namespace table
