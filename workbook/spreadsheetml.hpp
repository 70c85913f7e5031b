// The active worksheet of a SpreadsheetML package (.xlsx, .xlsm): the workbook part named by
// the package's relationships, its sheet list and the tab that was active when it was saved,
// that sheet's part and the shared strings. No other part is opened.
#pragma once

#include <string>

#include "workbook/package.hpp"
#include "workbook/sheet.hpp"

namespace workbook {

// Whether the package holds a SpreadsheetML workbook.
bool is_spreadsheetml(const Package& package);

// Hands the rows of the active worksheet to `sink`; returns the sheet's name. Throws
// WorkbookError.
std::string read_spreadsheetml(const Package& package, const RowSink& sink);

}  // namespace workbook
