// A workbook file as a table reads it: which kind it is, and the rows of the sheet that was
// active when it was saved (the one that a spreadsheet's "save as CSV" writes).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "workbook/sheet.hpp"
#include "workbook/workbook_error.hpp"

namespace workbook {

enum class Kind : std::uint8_t {
    spreadsheetml,  // Excel's .xlsx and .xlsm
    opendocument,   // LibreOffice's .ods
};

struct ActiveSheet {
    Kind kind = Kind::spreadsheetml;
    std::string name;  // UTF-8, as its tab shows it
};

// Whether a file's first bytes are those of a zip (a workbook, or another zip).
bool starts_as_zip(std::string_view bytes);
// Whether they are those of a compound file: an .xls, or a workbook saved with a password.
bool starts_as_compound_file(std::string_view bytes);

// Hands the rows of the active sheet of the workbook `file` to `sink`, no part unpacking to
// more than `limit` bytes. Throws WorkbookError.
ActiveSheet read_active_sheet(std::string_view file, std::size_t limit, const RowSink& sink);

}  // namespace workbook
