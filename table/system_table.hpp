// The system table: the list, world by world, of the rows from which generation makes its
// stage characters and counter texts, with per-world sums and a grand total. It is a sequence of
// rows whatever file holds it: a CSV, or the active sheet of a workbook (.xlsx, .xlsm, .ods).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "workbook/workbook.hpp"

namespace table {

inline constexpr std::size_t world_count = 10;
inline constexpr std::size_t max_name_bytes = 99;         // in code page 932
inline constexpr std::size_t max_table_bytes = 64 << 20;  // a larger file is not a table

struct SystemTableRow {
    std::string name;  // code page 932
    std::int32_t number = 0;
    std::array<std::int32_t, 6> values{};
    bool operator==(const SystemTableRow&) const = default;
};

struct SystemTable {
    std::array<std::vector<SystemTableRow>, world_count> rows_by_world;  // list k: world k + 1
    std::array<std::int32_t, world_count> world_sums{};  // entry k: all values of world k + 1
    std::int32_t grand_total = 0;                        // worlds 1 to 9 only
    bool operator==(const SystemTable&) const = default;
};

// What is wrong with a table. A row's columns: A world, B name, C number, D to I values 1 to 6.
enum class TableFault {
    too_large,                 // more than max_table_bytes; `value` is the size
    utf16,                     // a UTF-16 byte-order mark (either order)
    tab_separated,             // most lines hold more tabs than commas: saved tab-separated
    bad_utf8,                  // starts with the UTF-8 mark, but this cell is not UTF-8
    not_code_page_932,         // `character` is one that code page 932 cannot hold
    line_break_in_cell,        // a quoted cell goes on over later lines (Alt+Enter in a cell)
    quote_not_closed,          // a quoted cell does not end on its line, nor on a later one
    text_after_quote,          // text between a cell's closing quote and the next comma
    header_is_a_row,           // the first line that is not blank reads as a row
    world_empty,               // column A is empty while others are not
    world_only,                // a world and nothing else; reported at column B
    too_many_cells,            // `cell` is the first cell after the ninth that is not blank
    not_a_number,              // `cell` is the text
    decimal_number,            // `cell` is a number with a fraction that is not all zeros
    currency_sign,             // `cell` is a number with a currency sign, `character`
    percent_sign,              // `cell` is a number with a percent sign
    exponent,                  // `cell` is a number in exponent notation (1.5E+10)
    number_out_of_range,       // `cell` is a whole number outside the 32-bit range
    world_out_of_range,        // `value` is the world
    name_too_long,             // `value` is the byte count
    name_not_shift_jis,        // `value` is the 1-based byte where it breaks
    name_has_zero_byte,        // the stage editor would cut the name there
    row_sum_out_of_range,      // `value` is the sum of the row's six values
    world_sum_out_of_range,    // `world` (1 to 10) and `value`, its sum
    grand_total_out_of_range,  // `value` is the sum of worlds 1 to 9
    too_many_problems,         // appended after the 50th problem; the rest was not read
    formula_not_calculated,    // a formula cell of a workbook saved without its value
    // The table out of shape: most rows fail alike.
    column_inserted,  // from row `line` on, the cells stand one column to the right
                      // from `column` on, as after a column inserted there
    column_deleted,   // ... one column to the left, as after column `column` deleted
    row_shifted,      // this row's cells stand one to the right from `column` on
    total_row,        // a row of totals (its world is no world; it says total, or
                      // its values are the sums of the rows above)
    // A workbook that cannot be read.
    compound_file,       // an .xls, or a workbook saved with a password
    workbook_encrypted,  // a zip whose entries are encrypted
    not_a_workbook,      // a zip, but no workbook
    workbook_damaged,    // `detail` says what; `cell` the part, `value` the offset
    not_a_worksheet,     // `cell` is the name of the active sheet (a chart, say)
    sheet_too_large,     // the sheet or its strings unpack to more than max_table_bytes
};

struct TableProblem {
    TableFault fault;
    std::size_t line = 0;    // 1-based line of the file (the spreadsheet row); 0 where none applies
    std::size_t column = 0;  // 1-based spreadsheet column (1 = A, the world); 0 where none applies
    std::string cell;        // the cell's text in code page 932 (converted when the file was UTF-8)
    std::int64_t value = 0;  // the number the fault names
    std::size_t world = 0;   // 1 to 10, for world sums
    char32_t character = 0;  // for not_code_page_932 and currency_sign
    workbook::Fault detail = workbook::Fault::zip_damaged;  // for workbook_damaged
    bool operator==(const TableProblem&) const = default;
};

// The table cannot be used; `problems` says why, in file order, sums last.
class TableError : public std::exception {
  public:
    explicit TableError(std::vector<TableProblem> problems) : problems_(std::move(problems)) {}
    const std::vector<TableProblem>& problems() const { return problems_; }
    const char* what() const noexcept override { return "the system table has problems"; }

  private:
    std::vector<TableProblem> problems_;
};

// Parses a whole CSV table: code page 932, or UTF-8 with or without its byte-order mark
// (converted to code page 932). Throws TableError.
SystemTable parse_system_table(std::string_view bytes);

// The sheet a workbook's table was read from.
struct SheetSource {
    workbook::Kind kind = workbook::Kind::spreadsheetml;
    std::string name;  // UTF-8
    bool operator==(const SheetSource&) const = default;
};

struct LoadedTable {
    SystemTable table;
    std::optional<SheetSource> sheet;  // none for a CSV
};

// Loads a table file of whatever form its first bytes say: a workbook (a zip), or a CSV; a
// compound file (an .xls, or a workbook with a password) is refused. Throws TableError.
LoadedTable load_system_table(std::string_view bytes);

// Loads a workbook: the cells of its active sheet, read as the rows of a CSV are, the columns
// and rows numbered as the spreadsheet shows them. Throws TableError.
LoadedTable load_workbook_table(std::string_view bytes);

// Whether a file's bytes begin with a UTF-16 byte-order mark (either order), which no table has.
inline bool starts_with_utf16_mark(std::string_view bytes) {
    return bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
}

}  // namespace table
