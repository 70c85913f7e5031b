// The active table of an OpenDocument spreadsheet (.ods): content.xml, and settings.xml for
// which table was active when it was saved. Repeated rows and cells are expanded only as far as
// a table reads them: LibreOffice writes the empty rest of a sheet as a million repeated rows.
#pragma once

#include <string>

#include "workbook/package.hpp"
#include "workbook/sheet.hpp"

namespace workbook {

// Whether the package holds an OpenDocument spreadsheet.
bool is_opendocument_spreadsheet(const Package& package);

// Hands the rows of the active table to `sink`; returns the table's name. Throws WorkbookError.
std::string read_opendocument(const Package& package, const RowSink& sink);

}  // namespace workbook
