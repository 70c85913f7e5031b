#include "workbook/sheet.hpp"

#include <algorithm>

namespace workbook {

bool is_blank_cell(const SheetCell& cell) {
    return cell.kind == SheetCell::Kind::text &&
           std::all_of(cell.text.begin(), cell.text.end(),
                       [](char c) { return c == ' ' || c == '\t'; });
}

void RowBuilder::start(std::uint32_t row) {
    row_.row = row;
    row_.repeats = 1;
    row_.cells.clear();
    full_ = false;
}

bool RowBuilder::wants(std::uint32_t column) const { return column <= table_columns || !full_; }

void RowBuilder::add(SheetCell cell) {
    if (cell.kind == SheetCell::Kind::text && cell.text.empty()) return;
    if (cell.column > table_columns) {
        if (full_ || is_blank_cell(cell)) return;
        full_ = true;
    }
    row_.cells.push_back(std::move(cell));
}

}  // namespace workbook
