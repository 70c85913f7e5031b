// The system table read from a workbook: each kind of value by the rule of its stored value,
// the active sheet, LibreOffice's repeated rows, and files that are no safe workbook refused
// with what is wrong, never read past their bytes or unpacked without bound.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "table/system_table.hpp"
#include "tests/builder.hpp"
#include "tests/process.hpp"
#include "tests/workbook_builder.hpp"

using synth::BookCell;
using synth::BookRows;
using synth::BookSheet;
using table::LoadedTable;
using table::SystemTable;
using table::TableError;
using table::TableFault;
using table::TableProblem;
using testsupport::utf8;

namespace table {

void PrintTo(const TableProblem& p, std::ostream* os) {
    *os << "{fault " << static_cast<int>(p.fault) << ", line " << p.line << ", column " << p.column
        << ", cell \"" << p.cell << "\", value " << p.value << ", detail "
        << static_cast<int>(p.detail) << "}";
}

}  // namespace table

namespace {

TableProblem problem(TableFault fault, std::size_t line = 0, std::size_t column = 0,
                     std::string cell = {}, std::int64_t value = 0) {
    return {fault, line, column, std::move(cell), value, 0, 0};
}

TableProblem damaged(workbook::Fault detail, std::string part, std::int64_t offset = 0) {
    TableProblem p = problem(TableFault::workbook_damaged, 0, 0, std::move(part), offset);
    p.detail = detail;
    return p;
}

std::vector<TableProblem> problems_of(std::string_view bytes) {
    try {
        (void)table::load_system_table(bytes);
    } catch (const TableError& e) {
        return e.problems();
    }
    ADD_FAILURE() << "loaded";
    return {};
}

// A header and one row per world; `cell` stands in row 2 at `column` (from 0).
BookRows table_with(std::size_t column, const BookCell& cell) {
    BookRows rows = {
        {synth::text_cell("world"), synth::text_cell("name"), synth::text_cell("number")}};
    for (int w = 1; w <= 10; ++w)
        rows.push_back({synth::number_cell(w), synth::text_cell("s" + std::to_string(w)),
                        synth::number_cell(w)});
    rows[1].resize(std::max(rows[1].size(), column + 1));
    rows[1][column] = cell;
    return rows;
}

enum class Form { xlsx, ods };

std::string book(Form form, const BookRows& rows, std::string name = "Sheet1") {
    const std::vector<BookSheet> sheets{{std::move(name), rows}};
    return form == Form::xlsx ? synth::xlsx_file(sheets) : synth::ods_file(sheets);
}

const char* form_name(Form f) { return f == Form::xlsx ? "xlsx" : "ods"; }

}  // namespace

// Each kind of value a cell can hold, read as the CSV reads the text of its stored value:
// numbers rounded to 15 significant digits, then whole (read), a fraction (the decimal message)
// or beyond the range (the range message); booleans and errors as text that is no number; a
// formula by its saved value, and without one a message to save it again.
TEST(Workbook, EachValueByTheRuleOfWhatIsStored) {
    struct Case {
        const char* what;
        std::size_t column;  // from 0: C is 2 (the number), D is 3 (value 1)
        BookCell cell;
        std::function<void(const SystemTable&)> check;  // when it loads
        TableProblem expected;                          // when it does not
    };
    const auto number_is = [](std::int32_t n) {
        return [n](const SystemTable& t) { EXPECT_EQ(t.rows_by_world[0].at(0).number, n); };
    };
    const auto value_is = [](std::int32_t n) {
        return [n](const SystemTable& t) { EXPECT_EQ(t.rows_by_world[0].at(0).values[0], n); };
    };
    const auto name_is = [](std::string n) {
        return [n](const SystemTable& t) { EXPECT_EQ(t.rows_by_world[0].at(0).name, n); };
    };
    const TableProblem none{};
    const std::vector<Case> cases = {
        {"a whole number", 2, synth::number_cell(12), number_is(12), none},
        {"a negative one", 3, synth::number_cell(-5), value_is(-5), none},
        {"2.6, whatever format shows it as 3", 2, synth::number_cell(2.6), nullptr,
         problem(TableFault::decimal_number, 2, 3, "2.6")},
        {"a percentage: 50% is stored 0.5", 3, synth::number_cell(0.5), nullptr,
         problem(TableFault::decimal_number, 2, 4, "0.5")},
        {"a sum that is 3 to 15 digits", 2, synth::number_cell(0.1 * 3 / 0.1), number_is(3), none},
        {"0.1 + 0.2 to 15 digits", 3, synth::number_cell(0.1 + 0.2), nullptr,
         problem(TableFault::decimal_number, 2, 4, "0.3")},
        {"a currency format: 1000 is stored", 3, synth::number_cell(1000), value_is(1000), none},
        {"a date: its serial number", 3, synth::number_cell(45000), value_is(45000), none},
        {"the largest number", 2, synth::number_cell(2147483647), number_is(2147483647), none},
        {"one beyond", 2, synth::number_cell(2147483648.0), nullptr,
         problem(TableFault::number_out_of_range, 2, 3, "2147483648")},
        {"far beyond, in plain digits", 2, synth::number_cell(1e20), nullptr,
         problem(TableFault::number_out_of_range, 2, 3, "100000000000000000000")},
        {"a world of 1.5", 0, synth::number_cell(1.5), nullptr,
         problem(TableFault::decimal_number, 2, 1, "1.5")},
        {"a boolean", 3, synth::boolean_cell(true), nullptr,
         problem(TableFault::not_a_number, 2, 4, "TRUE")},
        {"an error", 2, synth::error_cell("#N/A"), nullptr,
         problem(TableFault::not_a_number, 2, 3, "#N/A")},
        {"a formula with its value", 3, synth::formula_cell(7), value_is(7), none},
        {"a formula saved without its value", 3, synth::unsaved_formula_cell(), nullptr,
         problem(TableFault::formula_not_calculated, 2, 4)},
        {"digits typed as text, full-width", 2, synth::text_cell(utf8(u8"１２")), number_is(12),
         none},
        {"thousands separators typed as text", 3, synth::text_cell("1,000"), value_is(1000), none},
        {"a yen sign typed as text", 3, synth::text_cell(utf8(u8"¥1,000")), nullptr,
         [] {
             TableProblem p = problem(TableFault::currency_sign, 2, 4, "\\1,000");
             p.character = U'\u00A5';
             return p;
         }()},
        {"a number as the name", 1, synth::number_cell(123), name_is("123"), none},
        {"a Japanese name", 1, synth::text_cell(utf8(u8"ソーダの島")),
         name_is("\x83\x5C\x81\x5B\x83\x5F\x82\xCC\x93\x87"), none},
        {"an emoji in the name", 1, synth::text_cell(utf8(u8"a😀")), nullptr,
         [] {
             TableProblem p = problem(TableFault::not_code_page_932, 2, 2);
             p.character = 0x1F600;
             return p;
         }()},
        {"a line break in a cell (Alt+Enter)", 1, synth::text_cell("a\nb"), nullptr,
         problem(TableFault::line_break_in_cell, 2, 2)},
        {"an empty cell counts as 0", 3, BookCell{}, value_is(0), none},
        {"a cell after I", 9, synth::number_cell(16), nullptr,
         problem(TableFault::too_many_cells, 2, 10, "16")},
    };
    for (const Form form : {Form::xlsx, Form::ods}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(form_name(form)) + ": " + c.what);
            const std::string bytes = book(form, table_with(c.column, c.cell));
            if (c.check) {
                try {
                    c.check(table::load_system_table(bytes).table);
                } catch (const TableError& e) {
                    ADD_FAILURE() << ::testing::PrintToString(e.problems());
                }
            } else {
                EXPECT_EQ(problems_of(bytes), std::vector<TableProblem>{c.expected});
            }
        }
    }
}

// What Excel writes beyond plain cells: rich text in runs, the furigana of Japanese Excel in
// <rPh>, escapes of control characters, inline strings, a formula's text, cells left out, tags
// with a namespace prefix, rows and cells without their numbers.
TEST(Workbook, SpreadsheetMLAsExcelWritesIt) {
    const std::string header =
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>h</t></is></c></row>";
    const std::string strings =
        "<si><r><rPr><b/></rPr><t>ソー</t></r><r><t>ダ</t></r>"
        "<rPh sb=\"0\" eb=\"2\"><t>そーだ</t></rPh><phoneticPr fontId=\"1\"/></si>"  // 0
        "<si><t>a_x0008_b_x005F_x0041_</t></si>"                                     // 1
        "<si><t>_xD83D__xDE00_</t></si>";                                            // 2
    struct Case {
        const char* what;
        std::string rows;
        std::function<void(const SystemTable&)> check;
    };
    const std::string su_so_da = "\x83\x5C\x81\x5B\x83\x5F";  // ソーダ
    const std::vector<Case> cases = {
        {"runs joined, furigana left out",
         "<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\" t=\"s\"><v>0</v></c></row>",
         [&](const SystemTable& t) { EXPECT_EQ(t.rows_by_world[0].at(0).name, su_so_da); }},
        {"escapes decoded, _x005F_ an underscore",
         "<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\" t=\"s\"><v>1</v></c></row>",
         [](const SystemTable& t) { EXPECT_EQ(t.rows_by_world[0].at(0).name, "a\bb_x0041_"); }},
        {"an inline string and a formula's text",
         "<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\" t=\"inlineStr\"><is><r><t>x</t></r>"
         "<r><t>y</t></r></is></c><c r=\"C2\" t=\"str\"><f>\"1\"&amp;\"2\"</f><v>12</v></c></row>",
         [](const SystemTable& t) {
             EXPECT_EQ(t.rows_by_world[0].at(0).name, "xy");
             EXPECT_EQ(t.rows_by_world[0].at(0).number, 12);
         }},
        {"cells left out are empty",
         "<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"E2\"><v>5</v></c></row>",
         [](const SystemTable& t) {
             const auto& row = t.rows_by_world[0].at(0);
             EXPECT_EQ(row.name, "");
             EXPECT_EQ(row.number, 0);
             EXPECT_EQ(row.values, (std::array<std::int32_t, 6>{0, 5, 0, 0, 0, 0}));
         }},
        {"prefixed tags, and rows and cells without their numbers",
         "<x:row><x:c><x:v>1</x:v></x:c><x:c t=\"inlineStr\"><x:is><x:t>p</x:t></x:is></x:c>"
         "<x:c><x:v>4</x:v></x:c></x:row>",
         [](const SystemTable& t) {
             EXPECT_EQ(t.rows_by_world[0].at(0).name, "p");
             EXPECT_EQ(t.rows_by_world[0].at(0).number, 4);
         }},
        {"blank rows between, a row far down",
         "<row r=\"2\"/><row r=\"700000\"><c r=\"A700000\"><v>1</v></c><c r=\"B700000\" "
         "t=\"inlineStr\"><is><t>far</t></is></c></row>",
         [](const SystemTable& t) { EXPECT_EQ(t.rows_by_world[0].at(0).name, "far"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes =
            synth::zip_file(synth::xlsx_sheet_parts(header + c.rows, strings));
        try {
            c.check(table::load_system_table(bytes).table);
        } catch (const TableError& e) {
            ADD_FAILURE() << ::testing::PrintToString(e.problems());
        }
    }
    // An emoji written as its two escaped halves is the emoji.
    const std::string emoji = synth::zip_file(synth::xlsx_sheet_parts(
        header + "<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\" t=\"s\"><v>2</v></c></row>",
        strings));
    TableProblem p = problem(TableFault::not_code_page_932, 2, 2);
    p.character = 0x1F600;
    EXPECT_EQ(problems_of(emoji), std::vector<TableProblem>{p});
}

// The sheet that was active when the workbook was saved is the table, as a save as CSV takes
// it; its name comes with the table.
TEST(Workbook, TheActiveSheetIsTheTable) {
    const BookRows memo = {{synth::text_cell("memo")}, {synth::text_cell("not a table")}};
    const BookRows table = table_with(1, synth::text_cell("chosen"));
    for (const Form form : {Form::xlsx, Form::ods}) {
        SCOPED_TRACE(form_name(form));
        const std::vector<BookSheet> sheets = {{"メモ", memo}, {"ステージ表", table}, {"x", memo}};
        const std::string bytes =
            form == Form::xlsx ? synth::xlsx_file(sheets, 1) : synth::ods_file(sheets, 1);
        const LoadedTable loaded = table::load_system_table(bytes);
        EXPECT_EQ(loaded.table.rows_by_world[0].at(0).name, "chosen");
        ASSERT_TRUE(loaded.sheet);
        EXPECT_EQ(loaded.sheet->name, utf8(u8"ステージ表"));
        EXPECT_EQ(loaded.sheet->kind, form == Form::xlsx ? workbook::Kind::spreadsheetml
                                                         : workbook::Kind::opendocument);
    }
}

// LibreOffice writes the empty rest of a sheet as a million repeated rows of a thousand
// repeated cells; the reader counts them rather than making them. A repeated row of cells is
// that many rows.
TEST(Workbook, RepeatedRowsAndCellsAreCountedNotMade) {
    const std::string rows =
        "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>h</text:p>"
        "</table:table-cell></table:table-row>"
        "<table:table-row table:number-rows-repeated=\"3\">"
        "<table:table-cell office:value-type=\"float\" office:value=\"2\"/>"
        "<table:table-cell office:value-type=\"string\"><text:p>  same  <text:s text:c=\"2\"/>"
        "row</text:p><office:annotation><text:p>a note</text:p></office:annotation>"
        "</table:table-cell>"
        "<table:table-cell table:number-columns-repeated=\"2\" office:value-type=\"float\" "
        "office:value=\"7\"/><table:table-cell table:number-columns-repeated=\"16000\"/>"
        "</table:table-row>"
        "<table:table-row table:number-rows-repeated=\"1048000\">"
        "<table:table-cell table:number-columns-repeated=\"16384\"/></table:table-row>";
    const std::string bytes = synth::zip_file(synth::ods_table_parts(rows));
    const auto start = std::chrono::steady_clock::now();
    const SystemTable t = table::load_system_table(bytes).table;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    ASSERT_EQ(t.rows_by_world[1].size(), 3u);
    for (const auto& row : t.rows_by_world[1]) {
        EXPECT_EQ(row.name, "same   row");
        EXPECT_EQ(row.number, 7);
        EXPECT_EQ(row.values[0], 7);
    }
    // A row filled down the sheet, as LibreOffice writes it: that many rows, each taken without
    // its cells read again.
    const std::string filled = synth::zip_file(synth::ods_table_parts(
        "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>h</text:p>"
        "</table:table-cell></table:table-row>"
        "<table:table-row table:number-rows-repeated=\"200000\">"
        "<table:table-cell office:value-type=\"float\" office:value=\"3\"/>"
        "<table:table-cell office:value-type=\"string\"><text:p>down</text:p></table:table-cell>"
        "<table:table-cell table:number-columns-repeated=\"2\" office:value-type=\"float\" "
        "office:value=\"1\"/></table:table-row>"));
    const auto filled_start = std::chrono::steady_clock::now();
    const SystemTable down = table::load_system_table(filled).table;
    EXPECT_LT(std::chrono::steady_clock::now() - filled_start, std::chrono::seconds(5));
    ASSERT_EQ(down.rows_by_world[2].size(), 200000u);
    EXPECT_EQ(down.rows_by_world[2].back(), (table::SystemTableRow{"down", 1, {1, 0, 0, 0, 0, 0}}));
    EXPECT_EQ(down.world_sums[2], 200000);
    // Repeated rows of cells beyond what a CSV of 64 MB could hold are refused, not made (even
    // rows of blanks, which the grammar skips).
    const std::string many = synth::zip_file(synth::ods_table_parts(
        "<table:table-row table:number-rows-repeated=\"16000000\">"
        "<table:table-cell office:value-type=\"string\" office:string-value=\"" +
        std::string(200, ' ') + "\"/></table:table-row>"));
    EXPECT_EQ(problems_of(many), std::vector<TableProblem>{problem(TableFault::sheet_too_large)});
}

// A table of the same cells reads the same from a CSV and from either workbook.
TEST(Workbook, TheSameCellsReadAsTheirCsv) {
    const std::string csv = synth::table_csv({4, 5, 8, 9, 4, 6, 10, 12, 7, 5});
    const SystemTable expected = table::parse_system_table(csv);
    const BookRows rows = synth::rows_of_csv(csv);
    for (const Form form : {Form::xlsx, Form::ods}) {
        SCOPED_TRACE(form_name(form));
        EXPECT_EQ(table::load_system_table(book(form, rows)).table, expected);
    }
}

namespace {

void patch16(std::string& bytes, std::size_t at, std::uint32_t v) {
    bytes[at] = static_cast<char>(v & 0xFF);
    bytes[at + 1] = static_cast<char>(v >> 8 & 0xFF);
}
void patch32(std::string& bytes, std::size_t at, std::uint32_t v) {
    patch16(bytes, at, v & 0xFFFF);
    patch16(bytes, at + 2, v >> 16);
}

// Where the central directory's header of entry `name` starts: its name stands 46 bytes on.
std::size_t directory_header(const std::string& zip, const std::string& name) {
    const std::size_t end = zip.size() - 22;
    std::size_t directory = 0;
    for (std::size_t k = 4; k-- > 0;)
        directory = directory << 8 | static_cast<unsigned char>(zip[end + 16 + k]);
    return zip.find(name, directory) - 46;
}

const std::string sheet = "xl/worksheets/sheet1.xml";
const std::string header_row =
    "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>h</t></is></c></row>";

std::string sheet_book(std::string_view rows, std::string_view strings = {}) {
    return synth::zip_file(synth::xlsx_sheet_parts(header_row + std::string(rows), strings));
}

// The parts of a one-sheet workbook with part `name` replaced.
std::string with_part(const std::string& name, std::string bytes, bool stored = false) {
    std::vector<synth::ZipPart> parts = synth::xlsx_sheet_parts(header_row, {});
    for (synth::ZipPart& p : parts) {
        if (p.name == name) {
            p.bytes = std::move(bytes);
            p.stored = stored;
        }
    }
    return synth::zip_file(parts);
}

const std::string relationships_head =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
const std::string sheet_type =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";

}  // namespace

// A file that is no safe workbook is refused for what it is, naming the part and the place;
// nothing is unpacked beyond what the directory says or the table's limit, nothing outside the
// workbook is followed, no entity is expanded.
TEST(Workbook, RefusesWhatIsNoSafeWorkbook) {
    using workbook::Fault;
    const std::string good = sheet_book("");
    ASSERT_NO_THROW((void)table::load_system_table(good));
    struct Case {
        const char* what;
        std::function<std::string()> make;
        TableProblem expected;
        bool compare_value = true;  // false where the offset is zlib's to choose
    };
    const std::size_t end = good.size() - 22;
    const std::vector<Case> cases = {
        {"the directory's offset beyond the file",
         [&] {
             std::string b = good;
             patch32(b, end + 16, static_cast<std::uint32_t>(b.size()));
             return b;
         },
         damaged(Fault::zip_damaged, "", static_cast<std::int64_t>(end))},
        {"the directory's size beyond its end",
         [&] {
             std::string b = good;
             patch32(b, end + 12, 0x7FFF'FFFF);
             return b;
         },
         damaged(Fault::zip_damaged, "", static_cast<std::int64_t>(end))},
        {"a local header's offset past the data",
         [&] {
             std::string b = good;
             patch32(b, directory_header(b, sheet) + 42, static_cast<std::uint32_t>(end));
             return b;
         },
         damaged(Fault::zip_damaged, sheet, static_cast<std::int64_t>(end))},
        {"a compressed size past the directory",
         [&] {
             std::string b = good;
             patch32(b, directory_header(b, sheet) + 20, static_cast<std::uint32_t>(b.size()));
             return b;
         },
         damaged(Fault::zip_damaged, sheet), false},
        {"the 64-bit form",
         [&] {
             std::string b = good;
             patch16(b, end + 10, 0xFFFF);
             return b;
         },
         damaged(Fault::zip64, "", static_cast<std::int64_t>(end))},
        {"a CRC-32 that does not match",
         [&] {
             std::string b = good;
             const std::size_t h = directory_header(b, sheet);
             patch32(b, h + 16, static_cast<std::uint32_t>(b[h + 16] ^ 0x55));
             return b;
         },
         damaged(Fault::crc_mismatch, sheet)},
        {"a method neither stored nor deflated",
         [&] {
             std::string b = good;
             patch16(b, directory_header(b, sheet) + 10, 12);
             return b;
         },
         damaged(Fault::compression_method, sheet, 12)},
        {"an encrypted entry",
         [&] {
             std::string b = good;
             patch16(b, directory_header(b, sheet) + 8, 1);
             return b;
         },
         problem(TableFault::workbook_encrypted)},
        {"an entry that inflates past its declared size (a zip bomb)",
         [&] {
             std::string b = with_part(sheet, std::string(100 << 20, ' ') + header_row);
             patch32(b, directory_header(b, sheet) + 24, 1000);
             return b;
         },
         damaged(Fault::size_mismatch, sheet), false},
        {"an entry declared larger than the table's limit",
         [&] {
             std::string b = good;
             patch32(b, directory_header(b, sheet) + 24, (64 << 20) + 1);
             return b;
         },
         problem(TableFault::sheet_too_large)},
        {"a stored entry shorter than it says",
         [&] {
             std::string b = with_part(sheet, "<worksheet/>", true);
             patch32(b, directory_header(b, sheet) + 24, 13);
             return b;
         },
         damaged(Fault::size_mismatch, sheet, 12)},
        {"a document type declaration",
         [&] {
             return with_part(
                 sheet, "<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY e \"x\">]><worksheet/>");
         },
         damaged(Fault::xml_doctype, sheet, 21)},
        {"an entity that was never declared",
         [&] {
             return sheet_book(
                 "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>&e;</t></is></c></row>");
         },
         damaged(Fault::xml_malformed, sheet), false},
        {"a sheet outside the workbook",
         [&] {
             return with_part("xl/_rels/workbook.xml.rels",
                              relationships_head + "<Relationship Id=\"rId1\" Type=\"" +
                                  sheet_type +
                                  "\" Target=\"file:///C:/other.xlsx\" TargetMode=\"External\"/>"
                                  "</Relationships>");
         },
         damaged(Fault::external_part, "file:///C:/other.xlsx")},
        {"a sheet above the package's root",
         [&] {
             return with_part("xl/_rels/workbook.xml.rels",
                              relationships_head + "<Relationship Id=\"rId1\" Type=\"" +
                                  sheet_type + "\" Target=\"../../other.xml\"/></Relationships>");
         },
         damaged(Fault::external_part, "../../other.xml")},
        {"a chart sheet open when it was saved",
         [&] {
             return with_part(
                 "xl/_rels/workbook.xml.rels",
                 relationships_head +
                     "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
                     "officeDocument/2006/relationships/chartsheet\" Target=\"charts/c1.xml\"/>"
                     "</Relationships>");
         },
         problem(TableFault::not_a_worksheet, 0, 0, "Sheet1")},
        {"the sheet's part missing",
         [&] {
             std::vector<synth::ZipPart> parts = synth::xlsx_sheet_parts(header_row, {});
             std::erase_if(parts, [](const synth::ZipPart& p) { return p.name == sheet; });
             return synth::zip_file(parts);
         },
         damaged(Fault::part_missing, sheet)},
        {"a sheet that is not UTF-8",
         [&] { return with_part(sheet, "<worksheet>\x82\xA0</worksheet>"); },
         damaged(Fault::xml_not_utf8, sheet, 11)},
        {"rows out of order",
         [&] { return sheet_book("<row r=\"5\"><c r=\"A5\"><v>1</v></c></row><row r=\"3\"/>"); },
         damaged(Fault::cell_reference, sheet), false},
        {"a shared string that is not there",
         [&] { return sheet_book("<row r=\"2\"><c r=\"A2\" t=\"s\"><v>3</v></c></row>"); },
         damaged(Fault::cell_value, sheet), false},
        {"a zip that holds no workbook",
         [&] {
             return synth::zip_file({{"readme.txt", "hello"}});
         },
         problem(TableFault::not_a_workbook)},
        {"an .xls, or a workbook with a password (a compound file)",
         [&] { return std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") + std::string(600, '\0'); },
         problem(TableFault::compound_file)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<TableProblem> found = problems_of(c.make());
        ASSERT_EQ(found.size(), 1u) << ::testing::PrintToString(found);
        TableProblem f = found[0];
        if (!c.compare_value) f.value = 0;
        EXPECT_EQ(f, c.expected);
    }
}

// A workbook cut short at every length is refused with a problem, never a crash.
TEST(Workbook, AWorkbookCutShortAnywhereIsRefused) {
    for (const Form form : {Form::xlsx, Form::ods}) {
        const std::string whole = book(form, table_with(1, synth::text_cell("x")));
        for (std::size_t length = 0; length < whole.size(); ++length) {
            SCOPED_TRACE(std::string(form_name(form)) + " cut at " + std::to_string(length));
            try {
                (void)table::load_workbook_table(whole.substr(0, length));
                ADD_FAILURE() << "loaded";
            } catch (const TableError& e) {
                EXPECT_EQ(e.problems().size(), 1u);
            }
        }
    }
}
