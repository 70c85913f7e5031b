#include "workbook/workbook.hpp"

#include "workbook/opendocument.hpp"
#include "workbook/package.hpp"
#include "workbook/spreadsheetml.hpp"

namespace workbook {

bool starts_as_zip(std::string_view bytes) { return bytes.starts_with("PK\x03\x04"); }

bool starts_as_compound_file(std::string_view bytes) {
    return bytes.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
}

ActiveSheet read_active_sheet(std::string_view file, std::size_t limit, const RowSink& sink) {
    if (starts_as_compound_file(file)) throw WorkbookError(Fault::compound_file, {});
    const Package package(file, limit);
    if (is_spreadsheetml(package)) return {Kind::spreadsheetml, read_spreadsheetml(package, sink)};
    if (is_opendocument_spreadsheet(package))
        return {Kind::opendocument, read_opendocument(package, sink)};
    throw WorkbookError(Fault::not_a_workbook, {});
}

}  // namespace workbook
