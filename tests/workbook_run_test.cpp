// The system table kept as a workbook, through the real program: a workbook saved by a real
// spreadsheet program gives the output that its CSV gives, byte for byte; a formatted cell is
// read by its stored value; which table is read when there are several; and the messages of a
// workbook that cannot be read and of a table out of shape, one line each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/file_names.hpp"
#include "program/messages.hpp"
#include "tests/builder.hpp"
#include "tests/process.hpp"
#include "tests/program_lines.hpp"
#include "tests/workbook_builder.hpp"

using namespace testsupport;
namespace fs = std::filesystem;
namespace msg = program::msg;
using program::FileName;

namespace {

const fs::path fixtures = PALETTE_GEN_WORKBOOK_FIXTURES;
const fs::path csv_name = fs::path(program::system_table_file);
const fs::path xlsx_name = fs::path(program::system_table_files[0]);

std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

FileName name_of(const fs::path& name) { return FileName{utf8(name.u8string())}; }

// A folder of the generator's inputs whose table is `table` under `name`, and no other table.
void inputs_with_table(const fs::path& folder, const fs::path& name,
                       const std::vector<std::uint8_t>& table) {
    synth::write_inputs(folder, synth::input_set({}));
    fs::remove(folder / csv_name);
    write_file(folder / name, table);
}

// The output of a run on the inputs with that table; the run must succeed and say nothing.
std::vector<std::uint8_t> output_with(const fs::path& name,
                                      const std::vector<std::uint8_t>& table) {
    TempFolder folder;
    inputs_with_table(folder.path(), name, table);
    const ProcessResult r = run_program(palette_gen(), folder.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return read_file(folder.path() / output_name);
}

// The one problem line of a run that fails, and that it changed no file.
std::string failing_run(const fs::path& folder) {
    const auto before = snapshot(folder);
    const ProcessResult r = run_program(palette_gen(), folder);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(snapshot(folder), before);
    return r.err;
}

std::string line(const program::Message& m) { return problem_line(m) + "\n"; }

}  // namespace

// A workbook saved by LibreOffice Calc or Gnumeric from a CSV (tools/make-workbook-fixtures.sh)
// is read as that CSV: the same output byte for byte, under each of a workbook's names; with
// the CSV beside it the run says nothing.
TEST(WorkbookRun, AWorkbookGivesTheOutputOfItsCsv) {
    for (const char* table : {"sample", "typed"}) {
        const std::vector<std::uint8_t> csv = read_file(fixtures / (std::string(table) + ".csv"));
        const std::vector<std::uint8_t> expected = output_with(csv_name, csv);
        ASSERT_FALSE(expected.empty());
        for (const char* saved : {"calc.xlsx", "calc.ods", "gnumeric.xlsx", "gnumeric.ods"}) {
            const std::string file = std::string(table) + "-" + saved;
            SCOPED_TRACE(file);
            const std::vector<std::uint8_t> book = read_file(fixtures / file);
            const bool ods = file.ends_with(".ods");
            const fs::path name = fs::path(program::system_table_files[ods ? 2 : 0]);
            EXPECT_EQ(output_with(name, book), expected);
            if (!ods) {
                EXPECT_EQ(output_with(fs::path(program::system_table_files[1]), book), expected);
            }
            TempFolder both;
            inputs_with_table(both.path(), name, book);
            write_file(both.path() / csv_name, csv);
            const ProcessResult r = run_program(palette_gen(), both.path());
            EXPECT_EQ(r.exit_code, 0);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(read_file(both.path() / output_name), expected);
        }
    }
}

// Formatted cells by their stored value: a currency of 1,000 and a date are their numbers, as
// a CSV holding them reads; 2.6 shown as 3 and 50% are decimals, said at their cells.
TEST(WorkbookRun, AFormattedCellIsItsStoredValue) {
    const std::string csv = synth::input_set({}).table_csv;
    synth::BookRows rows = synth::rows_of_csv(csv);
    rows[1][3] = synth::number_cell(1000);   // ¥1,000
    rows[2][4] = synth::number_cell(45292);  // 2024-01-01
    // The same table as a CSV that holds those numbers.
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < csv.size();) {
        const std::size_t end = csv.find("\r\n", at);
        lines.push_back(csv.substr(at, end - at));
        at = end + 2;
    }
    const auto set_cell = [&](std::size_t row, std::size_t column, const std::string& text) {
        std::string& l = lines[row];
        std::size_t start = 0;
        for (std::size_t c = 0; c < column; ++c) start = l.find(',', start) + 1;
        const std::size_t end = std::min(l.find(',', start), l.size());
        l.replace(start, end - start, text);
    };
    set_cell(1, 3, "1000");
    set_cell(2, 4, "45292");
    std::string expected_csv;
    for (const std::string& l : lines) expected_csv += l + "\r\n";
    const std::vector<std::uint8_t> expected = output_with(csv_name, bytes_of(expected_csv));
    EXPECT_EQ(output_with(xlsx_name, bytes_of(synth::xlsx_file({{"Sheet1", rows}}))), expected);

    rows[3][5] = synth::number_cell(2.6);  // shown as 3
    TempFolder folder;
    inputs_with_table(folder.path(), xlsx_name, bytes_of(synth::xlsx_file({{"Sheet1", rows}})));
    EXPECT_EQ(failing_run(folder.path()),
              line(msg::table_cell(name_of(xlsx_name), 4, program::Text{"F"}, msg::column_value(3),
                                   msg::table_decimal_number(program::CellText{"2.6"}))));
}

// Both a workbook and a CSV: read when they give the same rows, else the run stops, naming both.
// A workbook saved under the CSV's name is read as one, and says so; a spreadsheet that holds
// the table open says that its unsaved edits are not read.
TEST(WorkbookRun, WhichTableIsRead) {
    const synth::InputSet set = synth::input_set({});
    const std::string book = synth::xlsx_file({{"Sheet1", synth::rows_of_csv(set.table_csv)}});
    const std::vector<std::uint8_t> expected = output_with(csv_name, bytes_of(set.table_csv));
    {
        SCOPED_TRACE("they differ");
        TempFolder folder;
        synth::write_inputs(folder.path(), set);
        synth::BookRows edited = synth::rows_of_csv(set.table_csv);
        edited[5][4] = synth::number_cell(99);
        write_file(folder.path() / xlsx_name, bytes_of(synth::xlsx_file({{"Sheet1", edited}})));
        EXPECT_EQ(failing_run(folder.path()),
                  line(msg::tables_differ(name_of(xlsx_name), name_of(csv_name))));
    }
    {
        SCOPED_TRACE("a workbook under the CSV's name");
        TempFolder folder;
        inputs_with_table(folder.path(), csv_name, bytes_of(book));
        const ProcessResult r = run_program(palette_gen(), folder.path());
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.err,
                  line(msg::note_workbook_under_csv_name(name_of(csv_name), msg::kind_xlsx())));
        EXPECT_EQ(read_file(folder.path() / output_name), expected);
    }
    {
        SCOPED_TRACE("open in Excel, and the summary names the sheet");
        TempFolder folder;
        inputs_with_table(folder.path(), xlsx_name, bytes_of(book));
        write_file(folder.path() / fs::path(u8"~$翠ルーン聖堂システム.xlsx"), {0});
        const ProcessResult r = run_program(palette_gen(), folder.path(), {{"--verbose"}});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
                  line(msg::note_table_open(name_of(xlsx_name))));
        const std::string sheet = program::render(
            msg::summary_table_sheet(name_of(xlsx_name), program::CellText{"Sheet1"}),
            program::user_language());
        EXPECT_NE(r.err.find("\n" + sheet + "\n"), std::string::npos) << r.err;
        EXPECT_EQ(read_file(folder.path() / output_name), expected);
    }
}

// What cannot be read is named with what to do, once; a table out of shape is one line; a file
// that is no table shows no control character raw.
TEST(WorkbookRun, EachProblemOfAWorkbookIsOneLine) {
    const synth::InputSet set = synth::input_set({});
    const std::string compound =
        std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") + std::string(1000, '\0');
    synth::BookRows memo = synth::rows_of_csv(set.table_csv);
    for (auto& row : memo) row.insert(row.begin() + 1, synth::text_cell(utf8(u8"メモ")));
    synth::BookRows five_worlds;
    for (const auto& row : synth::rows_of_csv(set.table_csv)) {
        if (row[0].kind != synth::BookCell::Kind::number || row[0].number <= 5)
            five_worlds.push_back(row);
    }
    struct Case {
        const char* what;
        fs::path name;
        std::string table;
        program::Message expected;
    };
    const fs::path xls = fs::path(program::system_table_files[3]);
    const Case cases[] = {
        {"an .xls", xls, compound, msg::table_xls(name_of(xls))},
        {"a workbook with a password", xlsx_name, compound,
         msg::table_compound_file(name_of(xlsx_name))},
        {"a memo column inserted at B", xlsx_name, synth::xlsx_file({{"Sheet1", memo}}),
         msg::table_column_inserted(name_of(xlsx_name), 2, program::Text{"B"})},
        {"worlds 6 to 10 not made yet", xlsx_name, synth::xlsx_file({{"Sheet1", five_worlds}}),
         msg::table_worlds_without_rows(name_of(xlsx_name), {msg::world_span(6, 10)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        inputs_with_table(folder.path(), c.name, bytes_of(c.table));
        EXPECT_EQ(failing_run(folder.path()), line(c.expected));
    }
    // Bytes of no table under the CSV's name: whatever the lines say, no control character
    // reaches the console as it is.
    TempFolder folder;
    std::string garbage = "h\r\n";
    for (int i = 0; i < 400; ++i)
        garbage += static_cast<char>(i % 32 == 10 || i % 32 == 13 ? 'x' : i % 32);
    inputs_with_table(folder.path(), csv_name, bytes_of(garbage));
    const std::string err = failing_run(folder.path());
    for (const char c : err) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << err;
}

// A base stage saved as .stg4_1000 is named as the near miss it is.
TEST(WorkbookRun, AnExtensionOneCharacterOffIsANearMiss) {
    TempFolder folder;
    synth::write_inputs(folder.path(), synth::input_set({}));
    const fs::path stage = fs::path(program::base_stage_file);
    const fs::path slip = fs::path(u8"翠ルーン聖堂-1(生成用).stg4_1000");
    fs::rename(folder.path() / stage, folder.path() / slip);
    EXPECT_EQ(
        failing_run(folder.path()),
        line(msg::input_near_miss(
            name_of(stage), name_of(slip),
            msg::name_extension_slip(program::Text{".stg4_1000"}, program::Text{".stg4_1010"}),
            program::Path{program::display_path(fs::absolute(folder.path()).lexically_normal())})));
}
