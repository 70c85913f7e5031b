#include "table/utf8_cells.hpp"

#include "text/cp932.hpp"

namespace table {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

std::vector<TableProblem> convert_cells(RowCells& cells, std::size_t line) {
    namespace cp932 = text::cp932;
    std::vector<TableProblem> faults;
    const auto convert = [&](std::string& cell, std::size_t column) {
        cp932::FromUtf8 r = cp932::from_utf8(cell);
        if (r.ill_formed) {
            faults.push_back(problem(TableFault::bad_utf8, line, column));
        } else if (r.unencodable) {
            faults.push_back(problem(TableFault::not_code_page_932, line, column));
            faults.back().character = *r.unencodable;
        } else {
            cell = std::move(r.bytes);
        }
    };
    for (std::size_t k = 0; k < cells.row.size(); ++k) {
        // Code page 932 writes the yen sign as 0x5C, as Windows converts it: in a number's cell
        // (every cell but the name, B) it is then the sign a spreadsheet's currency format left.
        if (k != 1) replace_all(cells.row[k], "\xC2\xA5", "\\");
        convert(cells.row[k], k + 1);
    }
    if (cells.extra_column != 0) convert(cells.extra, cells.extra_column);
    return faults;
}

}  // namespace table
