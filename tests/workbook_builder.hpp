// Workbooks made in code for the tests and the fuzz seeds: a zip writer over zlib, and the parts
// of a SpreadsheetML (.xlsx) or OpenDocument (.ods) workbook built from rows of typed cells, as
// the spreadsheet programs lay them out. Made independently of the readers under test.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace synth {

struct ZipPart {
    std::string name;
    std::string bytes;
    bool stored = false;  // else deflated
};

// A zip of `parts`, in their order, each with its CRC-32 and sizes.
std::string zip_file(const std::vector<ZipPart>& parts);

// A cell as a spreadsheet stores it.
struct BookCell {
    enum class Kind { empty, text, number, boolean, error, formula } kind = Kind::empty;
    std::string text;   // text (UTF-8) or an error's code
    double number = 0;  // number, boolean (0 or 1), a formula's saved value
    bool saved = true;  // a formula: whether its value was saved
};
BookCell text_cell(std::string text);
BookCell number_cell(double value);
BookCell boolean_cell(bool value);
BookCell error_cell(std::string code);
BookCell formula_cell(double value);  // with its value saved
BookCell unsaved_formula_cell();      // saved without its value

using BookRows = std::vector<std::vector<BookCell>>;  // row 1 first, from column A

struct BookSheet {
    std::string name;
    BookRows rows;
};

// The parts of a workbook of `sheets`, `active` the sheet open when it was saved. Texts go
// into the shared strings.
std::vector<ZipPart> xlsx_parts(const std::vector<BookSheet>& sheets, std::size_t active = 0);
std::string xlsx_file(const std::vector<BookSheet>& sheets, std::size_t active = 0);
// One sheet whose <sheetData> holds `rows_xml` and whose shared strings are the <si> elements
// `strings_xml`, for cells written by hand.
std::vector<ZipPart> xlsx_sheet_parts(std::string_view rows_xml, std::string_view strings_xml);

// An OpenDocument spreadsheet of `sheets`, `active` named as the active table in its settings.
std::vector<ZipPart> ods_parts(const std::vector<BookSheet>& sheets, std::size_t active = 0);
std::string ods_file(const std::vector<BookSheet>& sheets, std::size_t active = 0);
// One table whose rows are `rows_xml` (table:table-row elements), for cells written by hand.
std::vector<ZipPart> ods_table_parts(std::string_view rows_xml);

// The rows of a Shift-JIS CSV without quoted cells, as a spreadsheet imports it: a cell of
// digits (with a minus sign) becomes a number, any other cell text.
BookRows rows_of_csv(std::string_view csv);

}  // namespace synth
