// Reading a workbook: never a crash, a read past the bytes or an unbounded unpacking; the sheet
// reader gives rows in order with at most ten cells each; a table that fails says why in at
// most 51 problems, and a table that loads has names the stage can hold and consistent sums.
//
// The first byte chooses what the rest is: 0, a whole file; 1 to 4, one XML part that the zip
// writer of the tests wraps, its CRC-32 right, in a workbook (the sheet, the shared strings and
// the workbook part of an .xlsx; the content of an .ods), so that the XML reader is reached
// without the fuzzer having to forge checksums.
#include <limits>
#include <string>
#include <string_view>

#include "fuzz/fuzz_target.hpp"
#include "table/system_table.hpp"
#include "tests/workbook_builder.hpp"
#include "text/cp932.hpp"
#include "workbook/workbook.hpp"

namespace {

const std::string sheet_part = "xl/worksheets/sheet1.xml";
const std::string header_row =
    "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>h</t></is></c></row>";

// The file that the input stands for.
std::string workbook_file(std::string_view input) {
    if (input.empty()) return {};
    const unsigned char mode = static_cast<unsigned char>(input.front()) % 5;
    const std::string_view rest = input.substr(1);
    if (mode == 0) return std::string(rest);
    if (mode == 4) {
        std::vector<synth::ZipPart> parts = synth::ods_table_parts({});
        for (synth::ZipPart& p : parts) {
            if (p.name == "content.xml") p.bytes = rest;
        }
        return synth::zip_file(parts);
    }
    std::vector<synth::ZipPart> parts = synth::xlsx_sheet_parts(header_row, "<si><t>s</t></si>");
    const std::string replaced = mode == 1   ? sheet_part
                                 : mode == 2 ? "xl/sharedStrings.xml"
                                             : "xl/workbook.xml";
    for (synth::ZipPart& p : parts) {
        if (p.name == replaced) {
            p.bytes = rest;
            p.stored = true;
        }
    }
    return synth::zip_file(parts);
}

void check_sheet(const std::string& file) {
    std::uint32_t last_row = 0;
    std::size_t rows = 0;
    try {
        (void)workbook::read_active_sheet(
            file, table::max_table_bytes, [&](const workbook::SheetRow& row) {
                fuzz_check(row.row > last_row && row.repeats > 0, "rows in order");
                fuzz_check(std::uint64_t{row.row} + row.repeats - 1 <= workbook::most_rows,
                           "rows in range");
                last_row = row.row + row.repeats - 1;
                fuzz_check(!row.cells.empty() && row.cells.size() <= 10, "one to ten cells");
                std::uint32_t last_column = 0;
                for (const workbook::SheetCell& c : row.cells) {
                    fuzz_check(c.column > last_column && c.column <= workbook::most_columns,
                               "columns in order and in range");
                    last_column = c.column;
                }
                // As the table's budget does, give up on a sheet of many rows.
                rows += row.repeats;
                return rows < 100000;
            });
    } catch (const workbook::WorkbookError&) {
    }
}

void check_table(const std::string& file) {
    table::LoadedTable loaded;
    try {
        loaded = table::load_workbook_table(file);
    } catch (const table::TableError& e) {
        const auto& problems = e.problems();
        fuzz_check(!problems.empty() && problems.size() <= 51, "one to 51 problems");
        for (const table::TableProblem& p : problems) {
            fuzz_check(p.line <= workbook::most_rows && p.column <= workbook::most_columns,
                       "places within a sheet");
        }
        return;
    }
    const table::SystemTable& t = loaded.table;
    std::int64_t total = 0;
    for (std::size_t w = 0; w < table::world_count; ++w) {
        std::int64_t sum = 0;
        const table::SystemTableRow* checked = nullptr;
        for (const auto& row : t.rows_by_world[w]) {
            for (const std::int32_t v : row.values) sum += v;
            // A row filled down is checked once, not a million times.
            if (checked && row == *checked) continue;
            checked = &row;
            fuzz_check(row.name.size() <= table::max_name_bytes, "name fits");
            fuzz_check(row.name.find('\0') == std::string::npos, "name without a zero byte");
            fuzz_check(!text::cp932::first_invalid(row.name), "name is code page 932");
        }
        fuzz_check(sum == t.world_sums[w], "world sum");
        if (w < 9) total += sum;
    }
    fuzz_check(total == t.grand_total, "grand total");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file = workbook_file({reinterpret_cast<const char*>(data), size});
    check_sheet(file);
    check_table(file);
    return 0;
}
