#include "table/workbook_rows.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "table/utf8_cells.hpp"

namespace table {
namespace {

using workbook::Fault;
using workbook::SheetCell;

// What the cell holds as text: a number's decimal text, TRUE or FALSE, an error's code.
std::string cell_text(const SheetCell& cell) {
    switch (cell.kind) {
        case SheetCell::Kind::number:
            return decimal_text(cell.number);
        case SheetCell::Kind::boolean:
            return cell.number != 0 ? "TRUE" : "FALSE";
        case SheetCell::Kind::text:
        case SheetCell::Kind::error:
        case SheetCell::Kind::uncalculated:
            break;
    }
    return cell.text;
}

// The grammar's row of a sheet's row (its texts still UTF-8).
RowCells row_cells(const workbook::SheetRow& row) {
    RowCells cells;
    for (const SheetCell& cell : row.cells) {
        if (cell.kind == SheetCell::Kind::uncalculated) cells.uncalculated.push_back(cell.column);
        if (cell.column > cells_per_row) {
            cells.extra_column = cell.column;
            cells.extra = cell_text(cell);
            continue;
        }
        cells.row.resize(cell.column);
        cells.row[cell.column - 1] = cell_text(cell);
    }
    return cells;
}

// The cells that hold a line break (Alt+Enter), which no cell of the table may.
std::vector<TableProblem> line_breaks(const RowCells& cells, std::size_t line) {
    std::vector<TableProblem> found;
    const auto check = [&](const std::string& text, std::size_t column) {
        if (text.find_first_of("\r\n") != std::string::npos)
            found.push_back(problem(TableFault::line_break_in_cell, line, column));
    };
    for (std::size_t k = 0; k < cells.row.size(); ++k) check(cells.row[k], k + 1);
    if (cells.extra_column != 0) check(cells.extra, cells.extra_column);
    return found;
}

// The bytes that the row would take in a CSV: its cells and their separators.
std::size_t csv_size(const RowCells& cells) {
    std::size_t size = cells.row.size() + cells.extra.size() + 1;
    for (const std::string& c : cells.row) size += c.size();
    return size;
}

TableProblem workbook_problem(const workbook::WorkbookError& e) {
    switch (e.fault()) {
        case Fault::compound_file:
            return problem(TableFault::compound_file);
        case Fault::encrypted:
            return problem(TableFault::workbook_encrypted);
        case Fault::not_a_zip:
        case Fault::not_a_workbook:
            return problem(TableFault::not_a_workbook);
        case Fault::not_a_worksheet:
            return problem(TableFault::not_a_worksheet, 0, 0, e.part());
        case Fault::part_too_large:
            return problem(TableFault::sheet_too_large);
        default:
            break;
    }
    TableProblem p = problem(TableFault::workbook_damaged, 0, 0, e.part(),
                             static_cast<std::int64_t>(e.offset()));
    p.detail = e.fault();
    return p;
}

}  // namespace

std::string decimal_text(double value) {
    if (value == 0) return "0";
    // d.dddddddddddddde±x: the 15 significant digits and the power of ten of the first. The C
    // library's printf, in the "C" locale the program keeps: the C++ library's to_chars for
    // double would bring in its locale and the maths library, which a short run pays for at
    // every start.
    std::array<char, 32> buffer{};
    const int length = std::snprintf(buffer.data(), buffer.size(), "%.14e", value);
    const std::string_view shown(buffer.data(), static_cast<std::size_t>(length));
    const bool negative = shown.starts_with('-');
    const std::size_t e = shown.find('e');
    std::string digits;
    for (const char c : shown.substr(negative ? 1 : 0, e - (negative ? 1 : 0))) {
        if (c != '.') digits += c;
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const long power = std::strtol(shown.data() + e + 1, nullptr, 10);
    std::string text = negative ? "-" : "";
    if (power < 0) {
        text += "0." + std::string(static_cast<std::size_t>(-power - 1), '0') + digits;
        return text;
    }
    const auto whole = static_cast<std::size_t>(power) + 1;
    if (digits.size() <= whole) return text + digits + std::string(whole - digits.size(), '0');
    return text + digits.substr(0, whole) + "." + digits.substr(whole);
}

SheetSource read_workbook_rows(std::string_view file, RowGrammar& grammar, bool& complete) {
    complete = true;
    std::size_t budget = max_table_bytes;
    const auto take_row = [&](const workbook::SheetRow& row) {
        RowCells cells = row_cells(row);
        // No sheet holds a larger table than its CSV could, nor one that takes more memory:
        // a row repeated by a count in the file is charged as often as it stands.
        const std::size_t size = std::max(csv_size(cells), sizeof(SystemTableRow));
        if (size > budget / row.repeats) throw TableError({problem(TableFault::sheet_too_large)});
        budget -= size * row.repeats;
        if (cells.blank()) return true;  // the grammar skips it
        for (std::uint32_t k = 0; k < row.repeats; ++k) {
            // A row filled down that reads is taken for all its repeats at once.
            if (k > 0 && grammar.take_again(row.repeats - k)) break;
            const std::size_t line = std::size_t{row.row} + k;
            RowCells each = cells;
            std::vector<TableProblem> faults = line_breaks(each, line);
            if (faults.empty()) faults = convert_cells(each, line);
            grammar.take(std::move(each), line, std::move(faults));
            if (grammar.full()) break;
        }
        complete = !grammar.full();
        return complete;
    };
    try {
        const workbook::ActiveSheet sheet =
            workbook::read_active_sheet(file, max_table_bytes, take_row);
        return {sheet.kind, sheet.name};
    } catch (const workbook::WorkbookError& e) {
        throw TableError({workbook_problem(e)});
    }
}

}  // namespace table
