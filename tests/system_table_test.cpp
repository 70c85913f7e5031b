#include "table/system_table.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/process.hpp"

using table::parse_system_table;
using table::SystemTable;
using table::SystemTableRow;
using table::TableError;
using table::TableFault;
using table::TableProblem;
using testsupport::repeated;
using testsupport::utf8;

namespace table {

// Readable problems in failure messages.
void PrintTo(const TableProblem& p, std::ostream* os) {
    *os << "{fault " << static_cast<int>(p.fault) << ", line " << p.line << ", column " << p.column
        << ", cell \"";
    for (const char c : p.cell) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F) {
            *os << c;
        } else {
            static const char digits[] = "0123456789ABCDEF";
            *os << "\\x" << digits[b >> 4] << digits[b & 15];
        }
    }
    *os << "\", value " << p.value << ", world " << p.world << ", character "
        << static_cast<std::uint32_t>(p.character) << "}";
}

}  // namespace table

namespace {

const std::string header = "world,name,number,v1,v2,v3,v4,v5,v6\n";
const std::string mark = "\xEF\xBB\xBF";  // UTF-8's byte-order mark
const std::string su = "\x83\x58";        // ス in code page 932

TableProblem problem(TableFault fault, std::size_t line = 0, std::size_t column = 0,
                     std::string cell = {}, std::int64_t value = 0) {
    return {fault, line, column, std::move(cell), value, 0, 0};
}

TableProblem world_sum(std::size_t world, std::int64_t value) {
    TableProblem p = problem(TableFault::world_sum_out_of_range, 0, 0, {}, value);
    p.world = world;
    return p;
}

TableProblem not_in_code_page(std::size_t line, std::size_t column, char32_t character) {
    TableProblem p = problem(TableFault::not_code_page_932, line, column);
    p.character = character;
    return p;
}

std::vector<TableProblem> problems_of(std::string_view csv) {
    try {
        (void)parse_system_table(csv);
    } catch (const TableError& e) {
        return e.problems();
    }
    ADD_FAILURE() << "loaded";
    return {};
}

std::size_t total_rows(const SystemTable& t) {
    std::size_t n = 0;
    for (const auto& rows : t.rows_by_world) n += rows.size();
    return n;
}

}  // namespace

TEST(SystemTable, LoadsWhatSpreadsheetsWrite) {
    struct GoodCase {
        const char* what;
        std::string csv;
        std::function<void(const SystemTable&)> check;
    };
    const std::vector<GoodCase> cases = {
        {"empty file", "", [](const SystemTable& t) { EXPECT_EQ(total_rows(t), 0u); }},
        {"header only", header, [](const SystemTable& t) { EXPECT_EQ(total_rows(t), 0u); }},
        {"header without line end", "a,b,c",
         [](const SystemTable& t) { EXPECT_EQ(total_rows(t), 0u); }},
        {"world 1, values 1 to 6", header + "1,A,5,1,2,3,4,5,6\n",
         [](const SystemTable& t) {
             ASSERT_EQ(t.rows_by_world[0].size(), 1u);
             EXPECT_EQ(t.rows_by_world[0][0].name, "A");
             EXPECT_EQ(t.rows_by_world[0][0].number, 5);
             EXPECT_EQ(t.rows_by_world[0][0].values,
                       (std::array<std::int32_t, 6>{1, 2, 3, 4, 5, 6}));
             EXPECT_EQ(t.world_sums[0], 21);
             EXPECT_EQ(t.grand_total, 21);
         }},
        {"world 10 is left out of the grand total", header + "10,A,5,1,2,3,4,5,6\n",
         [](const SystemTable& t) {
             EXPECT_EQ(t.rows_by_world[9].size(), 1u);
             EXPECT_EQ(t.world_sums[9], 21);
             EXPECT_EQ(t.grand_total, 0);
         }},
        {"rows of one world spread over the file",
         header + "2,a,1,0,0,0,0,0,1\n3,b,2,0,0,0,0,0,2\n2,c,3,0,0,0,0,0,4\n",
         [](const SystemTable& t) {
             ASSERT_EQ(t.rows_by_world[1].size(), 2u);
             EXPECT_EQ(t.rows_by_world[1][0].name, "a");
             EXPECT_EQ(t.rows_by_world[1][1].name, "c");
             EXPECT_EQ(t.world_sums[1], 5);
             EXPECT_EQ(t.grand_total, 7);
         }},
        {"CR LF, last line without a line end, empty lines",
         "h\r\n\r\n1,a,1,1,1,1,1,1,1\r\n\r\n\n1,b,2,2,2,2,2,2,2",
         [](const SystemTable& t) {
             ASSERT_EQ(t.rows_by_world[0].size(), 2u);
             EXPECT_EQ(t.rows_by_world[0][0].name, "a");
             EXPECT_EQ(t.rows_by_world[0][1].values[5], 2);
             EXPECT_EQ(t.world_sums[0], 18);
         }},
        {"CR alone ends a line", "h\r1,a,1,1,1,1,1,1,1\r\r1,b,2\r",
         [](const SystemTable& t) {
             ASSERT_EQ(t.rows_by_world[0].size(), 2u);
             EXPECT_EQ(t.rows_by_world[0][1].name, "b");
             EXPECT_EQ(t.world_sums[0], 6);
         }},
        {"lines of only commas and blanks, before the header too",
         ",,,,,,,,\r\n\r\n , ,\t,\r\nh\r\n,,,,,,,,\r\n1,a,1\r\n\"\",\"\"\r\n,,,,,,,,,,,,\r\n",
         [](const SystemTable& t) {
             EXPECT_EQ(total_rows(t), 1u);
             EXPECT_EQ(t.rows_by_world[0].at(0).name, "a");
         }},
        {"trailing empty cells and short rows", header + "1,a,1,1,2,3,4,5,6,,\n1,b,7\n1,c,8,9\n",
         [](const SystemTable& t) {
             ASSERT_EQ(t.rows_by_world[0].size(), 3u);
             EXPECT_EQ(t.rows_by_world[0][1].values, (std::array<std::int32_t, 6>{}));
             EXPECT_EQ(t.rows_by_world[0][2].values[0], 9);
             EXPECT_EQ(t.world_sums[0], 30);
         }},
        {"a world and a name have number 0 and values 0", header + "3,a\n3,b,\n",
         [](const SystemTable& t) {
             ASSERT_EQ(t.rows_by_world[2].size(), 2u);
             EXPECT_EQ(t.rows_by_world[2][0], (SystemTableRow{"a", 0, {}}));
             EXPECT_EQ(t.rows_by_world[2][1], (SystemTableRow{"b", 0, {}}));
         }},
        {"blanks around numbers, minus sign, empty cell", header + "1,a, 7 ,-5,\t3,,0,-1, \n",
         [](const SystemTable& t) {
             const auto& row = t.rows_by_world[0].at(0);
             EXPECT_EQ(row.number, 7);
             EXPECT_EQ(row.values, (std::array<std::int32_t, 6>{-5, 3, 0, 0, -1, 0}));
             EXPECT_EQ(t.world_sums[0], -3);
         }},
        {"full-width digits and minus in code page 932",  // １２, －６, ０, ２−０ mixed
         header + "\x82\x50,a,\x82\x50\x82\x51,\x81\x7C\x82\x55, \x82\x4F ,-\x82\x51\x82\x4F\n",
         [](const SystemTable& t) {
             const auto& row = t.rows_by_world[0].at(0);
             EXPECT_EQ(row.number, 12);
             EXPECT_EQ(row.values, (std::array<std::int32_t, 6>{-6, 0, -20, 0, 0, 0}));
         }},
        {"thousands separators in quoted cells",
         header + "1,a,\"1,000\",\"-12,345\",\" 2,147,483,647 \",\"-2,147,483,648\",\"999\","
                  "\"\x82\x50,\x82\x4F\x82\x4F\x82\x4F\"\n",
         [](const SystemTable& t) {
             const auto& row = t.rows_by_world[0].at(0);
             EXPECT_EQ(row.number, 1000);
             EXPECT_EQ(row.values, (std::array<std::int32_t, 6>{-12345, 2147483647, -2147483648,
                                                                999, 1000, 0}));
         }},
        {"quoted names with a comma and a doubled quote",
         header + "1,\"a,b\",1,1,1,1,1,1,1\n1,\"say \"\"hi\"\"\",2,0,0,0,0,0,0\n1,\"\",3\n",
         [](const SystemTable& t) {
             ASSERT_EQ(t.rows_by_world[0].size(), 3u);
             EXPECT_EQ(t.rows_by_world[0][0].name, "a,b");
             EXPECT_EQ(t.rows_by_world[0][1].name, "say \"hi\"");
             EXPECT_EQ(t.rows_by_world[0][2].name, "");
             EXPECT_EQ(t.rows_by_world[0][0].number, 1);
         }},
        {"a name holding the backslash byte as a second byte", header + "1,\x83\x5C\x83\x5C\\,4\n",
         [](const SystemTable& t) {
             EXPECT_EQ(t.rows_by_world[0].at(0).name, "\x83\x5C\x83\x5C\\");
         }},
        {"code page 932 names are kept as they are, NEC-selected rows too",
         header + "1,\xED\x40\x87\x9A\xFA\x40,4\n",
         [](const SystemTable& t) {
             EXPECT_EQ(t.rows_by_world[0].at(0).name, "\xED\x40\x87\x9A\xFA\x40");
         }},
        {"a 99-byte name and int32 limits",
         header + "1," + std::string(99, 'n') + ",-2147483648,2147483647,0,0,0,0,0\n",
         [](const SystemTable& t) {
             EXPECT_EQ(t.rows_by_world[0].at(0).name.size(), 99u);
             EXPECT_EQ(t.rows_by_world[0][0].number, std::numeric_limits<std::int32_t>::min());
             EXPECT_EQ(t.world_sums[0], std::numeric_limits<std::int32_t>::max());
         }},
        {"UTF-8 with its mark", mark + header + utf8(u8"1,ス〜ⅰ,１２,−３,－４\n"),
         [](const SystemTable& t) {
             const auto& row = t.rows_by_world[0].at(0);
             EXPECT_EQ(row.name, su + "\x81\x60\xFA\x40");
             EXPECT_EQ(row.number, 12);
             EXPECT_EQ(row.values, (std::array<std::int32_t, 6>{-3, -4, 0, 0, 0, 0}));
         }},
        {"UTF-8 without the mark, known by Japanese in the header alone",
         utf8(u8"ワールド,名前\n") + "1,a,1\n",
         [](const SystemTable& t) { EXPECT_EQ(t.rows_by_world[0].at(0).name, "a"); }},
        {"a UTF-8 header that code page 932 cannot hold", utf8(u8"world😀\n1,ｱ,1\n"),
         [](const SystemTable& t) { EXPECT_EQ(t.rows_by_world[0].at(0).name, "\xB1"); }},
        {"a code page 932 header with ASCII rows",
         "\x83\x8F\x81\x5B\x83\x8B\x83\x68,\x96\xBC\x91\x4F\n1,a,1\n",
         [](const SystemTable& t) { EXPECT_EQ(t.rows_by_world[0].at(0).name, "a"); }},
        {"a UTF-8 name of 99 code page 932 bytes (148 UTF-8 bytes)",
         header + "1," + repeated(utf8(u8"ス"), 49) + "a,1\n",
         [](const SystemTable& t) {
             EXPECT_EQ(t.rows_by_world[0].at(0).name, repeated(su, 49) + "a");
         }},
        {"a header that reads as a row but for a broken quote", "1,\"a,1\n2,b,1\n",
         [](const SystemTable& t) { EXPECT_EQ(t.rows_by_world[1].size(), 1u); }},
    };
    for (const GoodCase& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.check(parse_system_table(c.csv));
        } catch (const TableError& e) {
            ADD_FAILURE() << ::testing::PrintToString(e.problems());
        }
    }
}

TEST(SystemTable, SameRowsHoweverTheTableWasSaved) {
    SystemTable expected;
    const std::string stage = su + "\x83\x65\x81\x5B\x83\x57";  // ステージ
    expected.rows_by_world[0] = {{stage, 12, {1000, -5, 0, 3, 12345, 6}},
                                 {"\x81\x60\x90\x58\x81\x60", 0, {}}};   // 〜森〜
    expected.rows_by_world[1] = {{"\x87\x40", -3, {1, 2, 3, 4, 5, 6}}};  // ①
    expected.world_sums[0] = 13349;
    expected.world_sums[1] = 21;
    expected.grand_total = 13370;

    const std::string sjis_header = "\x83\x8F\x81\x5B\x83\x8B\x83\x68,\x96\xBC\x91\x4F,v1";
    const std::vector<std::string> sjis = {
        sjis_header,
        "1," + stage + ",12,1000,-5,0,3,12345,6",
        "1,\x81\x60\x90\x58\x81\x60",
        "2,\x87\x40,-3,1,2,3,4,5,6",
    };
    // 〜 as U+301C (as Mac converters write it) and as U+FF5E (as Windows does).
    const std::vector<std::string> utf8_lines = {
        utf8(u8"ワールド,名前,v1"),
        utf8(u8"1,ステージ,12,1000,-5,0,3,12345,6"),
        utf8(u8"1,〜森～"),
        utf8(u8"2,①,-3,1,2,3,4,5,6"),
    };
    // Full-width digits and minus as typed with an input method, thousands separators as a
    // spreadsheet shows them, and cleared rows.
    const std::vector<std::string> typed = {
        ",,,,,,,,",
        sjis_header,
        ",,,,,,,,",
        "1," + stage + ",\x82\x50\x82\x51,\"1,000\",\x81\x7C\x82\x54,\x82\x4F,3,\"12,345\",6",
        " , ,,",
        sjis[2],
        ",,,,,,,,",
        sjis[3],
        ",,,,,,,,",
    };
    const std::vector<std::string> typed_utf8 = {
        ",,,,,,,,", utf8_lines[0],
        ",,,,,,,,", utf8(u8"1,ステージ,１２,\"1,000\",−５,０,3,\"12,345\",６"),
        " , ,,",    utf8_lines[2],
        ",,,,,,,,", utf8(u8"2,①,－３,１,２,３,４,５,６"),
        ",,,,,,,,",
    };
    struct Form {
        const char* what;
        const std::vector<std::string>& lines;
        std::string start;
    };
    const Form forms[] = {
        {"Shift-JIS", sjis, ""},
        {"UTF-8", utf8_lines, ""},
        {"UTF-8 with its mark", utf8_lines, mark},
        {"Shift-JIS as typed", typed, ""},
        {"UTF-8 as typed", typed_utf8, ""},
        {"UTF-8 with its mark as typed", typed_utf8, mark},
    };
    const std::pair<std::string, const char*> line_ends[] = {
        {"\r\n", "CR LF"}, {"\n", "LF"}, {"\r", "CR"}};
    for (const Form& form : forms) {
        for (const auto& [end, end_name] : line_ends) {
            SCOPED_TRACE(std::string(form.what) + ", " + end_name);
            std::string csv = form.start;
            for (const std::string& line : form.lines) csv += line + end;
            try {
                EXPECT_EQ(parse_system_table(csv), expected);
            } catch (const TableError& e) {
                ADD_FAILURE() << ::testing::PrintToString(e.problems());
            }
        }
    }
}

TEST(SystemTable, EachFaultNamesItsPlace) {
    struct BadCase {
        std::string csv;
        std::vector<TableProblem> expected;
    };
    const std::vector<BadCase> cases = {
        {header + "1,a,1, 7a\n", {problem(TableFault::not_a_number, 2, 4, " 7a")}},
        {header + "x,a,1\n", {problem(TableFault::not_a_number, 2, 1, "x")}},
        {header + "1,a,2147483648\n",
         {problem(TableFault::number_out_of_range, 2, 3, "2147483648")}},
        {header + "1,a,1,-99999999999999999999999\n",
         {problem(TableFault::number_out_of_range, 2, 4, "-99999999999999999999999")}},
        {header + "99999999999,a,1\n",
         {problem(TableFault::world_out_of_range, 2, 1, "99999999999", 2147483649)}},
        {header + "1,a,-\n", {problem(TableFault::not_a_number, 2, 3, "-")}},
        {header + "1,a,+1\n", {problem(TableFault::not_a_number, 2, 3, "+1")}},
        {header + "1,a,\"1 000\"\n", {problem(TableFault::not_a_number, 2, 3, "1 000")}},
        {header + "1,a,1,\x82\x50\x82\n",
         {problem(TableFault::not_a_number, 2, 4, "\x82\x50\x82")}},
        {utf8(u8"h\n1,a,１２ａ\n"),  // converted: １２ａ in code page 932
         {problem(TableFault::not_a_number, 2, 3, "\x82\x50\x82\x51\x82\x81")}},
        {header +
             "1,a,\"1,00\",\"1234,567\",\",100\",\"1,000,\",\"1,,000\",\"1,000.5\",\"1,00,000\"\n",
         {problem(TableFault::not_a_number, 2, 3, "1,00"),
          problem(TableFault::not_a_number, 2, 4, "1234,567"),
          problem(TableFault::not_a_number, 2, 5, ",100"),
          problem(TableFault::not_a_number, 2, 6, "1,000,"),
          problem(TableFault::not_a_number, 2, 7, "1,,000"),
          problem(TableFault::decimal_number, 2, 8, "1,000.5"),
          problem(TableFault::not_a_number, 2, 9, "1,00,000")}},
        {header + "0,a,1\n11,b,1\n-1,c,1\n",
         {problem(TableFault::world_out_of_range, 2, 1, "0", 0),
          problem(TableFault::world_out_of_range, 3, 1, "11", 11),
          problem(TableFault::world_out_of_range, 4, 1, "-1", -1)}},
        {header + ",a,1\n \t,b\n",
         {problem(TableFault::world_empty, 2, 1), problem(TableFault::world_empty, 3, 1)}},
        {header + "1\n1,,, ,\t\n",
         {problem(TableFault::world_only, 2, 2), problem(TableFault::world_only, 3, 2)}},
        {header + "1," + std::string(100, 'n') + ",1\n",
         {problem(TableFault::name_too_long, 2, 2, std::string(100, 'n'), 100)}},
        {utf8(u8"h\n1,") + repeated(utf8(u8"ス"), 50) + "\n",
         {problem(TableFault::name_too_long, 2, 2, repeated(su, 50), 100)}},
        {header + "1,ab\x83,1\n", {problem(TableFault::name_not_shift_jis, 2, 2, "ab\x83", 3)}},
        {header + "1,\x83\x20,1\n", {problem(TableFault::name_not_shift_jis, 2, 2, "\x83\x20", 1)}},
        {header + "1,a\x85\x40,1\n",
         {problem(TableFault::name_not_shift_jis, 2, 2, "a\x85\x40", 2)}},
        {header + std::string("1,a\0b,1\n", 8),
         {problem(TableFault::name_has_zero_byte, 2, 2, std::string("a\0b", 3))}},
        {header + "1,a,1,1,1,1,1,1,1,x\n1,a,1,1,1,1,1,1,1,,5\n1,a,1,1,1,1,1,1,1, ,6\n",
         {problem(TableFault::too_many_cells, 2, 10, "x"),
          problem(TableFault::too_many_cells, 3, 11, "5"),
          problem(TableFault::too_many_cells, 4, 11, "6")}},
        {header + "1,\"a,1\n", {problem(TableFault::quote_not_closed, 2, 2)}},
        {header + "1,\"a\"b,1\n", {problem(TableFault::text_after_quote, 2, 2)}},
        {std::string("\xFF\xFEw\0o\0", 6), {problem(TableFault::utf16)}},
        {std::string("\xFE\xFF\0w\0o", 6), {problem(TableFault::utf16)}},
        // Only the first cell that is not UTF-8 is reported: the rest of the file is unread.
        {mark + header + "1,\xE3\x82,1\n2,b," + su + "\nx,y,z\n",
         {problem(TableFault::bad_utf8, 2, 2)}},
        {mark + "h" + su + "\n1,a,1\n",
         {problem(TableFault::bad_utf8, 1, 1)}},  // marked, not UTF-8
        {header + utf8(u8"1,aé,1\n2,😀,\"1,000\"\n"),
         {not_in_code_page(2, 2, 0x00E9), not_in_code_page(3, 2, 0x1F600)}},
        {"1,a,1,1,1,1,1,1,1\n2,b,1\n", {problem(TableFault::header_is_a_row, 1)}},
        {"\n,,\n1,a\n", {problem(TableFault::header_is_a_row, 3)}},
        {utf8(u8"1,ス,１\n"), {problem(TableFault::header_is_a_row, 1)}},
        {header + "1,a,1,2147483647,1\n1,b,1,-2147483648,-1\n",
         {problem(TableFault::row_sum_out_of_range, 2, 0, {}, 2147483648),
          problem(TableFault::row_sum_out_of_range, 3, 0, {}, -2147483649)}},
        {header + "1,a,1,2147483647\n1,b,1,1\n",
         {world_sum(1, 2147483648),
          problem(TableFault::grand_total_out_of_range, 0, 0, {}, 2147483648)}},
        {header + "10,a,1,-2147483648\n10,b,1,-1\n", {world_sum(10, -2147483649)}},
        {header + "2,a,1,2147483647\n3,b,1,2147483647\n",
         {problem(TableFault::grand_total_out_of_range, 0, 0, {}, 4294967294)}},
        {header + "1,a,1,x\n1\n2,c,1\n4,d,y\n",
         {problem(TableFault::not_a_number, 2, 4, "x"), problem(TableFault::world_only, 3, 2),
          problem(TableFault::not_a_number, 5, 3, "y")}},
        {"h\r1,a,x\r", {problem(TableFault::not_a_number, 2, 3, "x")}},
        {header + "0,ab\x83,x,1,y,,,,,z\n",  // every fault of a row, in column order
         {problem(TableFault::world_out_of_range, 2, 1, "0", 0),
          problem(TableFault::name_not_shift_jis, 2, 2, "ab\x83", 3),
          problem(TableFault::not_a_number, 2, 3, "x"),
          problem(TableFault::not_a_number, 2, 5, "y"),
          problem(TableFault::too_many_cells, 2, 10, "z")}},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.csv);
        EXPECT_EQ(problems_of(c.csv), c.expected);
    }
}

// What a spreadsheet leaves when a table is saved or typed the wrong way: each named as that slip,
// once, at its place; what only looks like one is read as before.
TEST(SystemTable, NamesTheSlipsOfSpreadsheetUsers) {
    const auto currency = [](std::size_t line, std::size_t column, std::string cell,
                             char32_t sign) {
        TableProblem p = problem(TableFault::currency_sign, line, column, std::move(cell));
        p.character = sign;
        return p;
    };
    const TableProblem tabs = problem(TableFault::tab_separated);
    struct Case {
        const char* what;
        std::string csv;
        std::vector<TableProblem> expected;
    };
    const std::vector<Case> cases = {
        {"saved tab-separated", "world\tname\tnumber\r\n1\ta\t1\r\n2\tb\t2\r\n", {tabs}},
        {"tab-separated UTF-8 with its mark", mark + utf8(u8"ワールド\t名前\n1\tス\t1\n"), {tabs}},
        {"tab-separated with blank lines and one comma in a name",
         "world\tname\n\t\t\n1\t\"a,b\"\t1\n2\tb\t2\n\n",
         {tabs}},
        {"tab-separated, header only", "world\tname\tnumber\n", {tabs}},
        {"tab-separated with thousands separators",
         "world\tname\tnumber\tv1\n1\ta\t1,000\t2,000\n2\tb\t3,000\t4,000\n",
         {tabs}},
        {"tab-separated, the header holding commas",
         "world,name,number\n1\ta\t1\n2\tb\t2\n",
         {tabs}},
        {"a decimal", header + "1,a,1.5\n", {problem(TableFault::decimal_number, 2, 3, "1.5")}},
        {"decimals of every form",
         header + "1.5,a,-0.25,\x82\x50\x81\x44\x82\x54,\"1,000.5\",1.05,0.001\n",  // １．５
         {problem(TableFault::decimal_number, 2, 1, "1.5"),
          problem(TableFault::decimal_number, 2, 3, "-0.25"),
          problem(TableFault::decimal_number, 2, 4, "\x82\x50\x81\x44\x82\x54"),
          problem(TableFault::decimal_number, 2, 5, "1,000.5"),
          problem(TableFault::decimal_number, 2, 6, "1.05"),
          problem(TableFault::decimal_number, 2, 7, "0.001")}},
        {"points that make no decimal",
         header + "1,a,.5,1.,1.2.3,1.-5,\"1.5,0\"\n",
         {problem(TableFault::not_a_number, 2, 3, ".5"),
          problem(TableFault::not_a_number, 2, 4, "1."),
          problem(TableFault::not_a_number, 2, 5, "1.2.3"),
          problem(TableFault::not_a_number, 2, 6, "1.-5"),
          problem(TableFault::not_a_number, 2, 7, "1.5,0")}},
        {"currency signs a spreadsheet leaves",  // ¥ as Shift-JIS writes it, ￥, ＄
         header + "1,a,\"\\1,000\",\"-\\1,000\",\\-5,\x81\x8F\x32,$5,\x81\x90\x35,7\\,\"1,000$\"\n",
         {currency(2, 3, "\\1,000", U'\u00A5'), currency(2, 4, "-\\1,000", U'\u00A5'),
          currency(2, 5, "\\-5", U'\u00A5'), currency(2, 6, "\x81\x8F\x32", U'\uFFE5'),
          currency(2, 7, "$5", U'$'), currency(2, 8, "\x81\x90\x35", U'\uFF04'),
          currency(2, 9, "7\\", U'\u00A5'), problem(TableFault::too_many_cells, 2, 10, "1,000$")}},
        {"a currency sign in a UTF-8 table",
         mark + header + utf8(u8"1,a,\"¥1,000\",￥5\n"),
         {currency(2, 3, "\\1,000", U'\u00A5'), currency(2, 4, "\x81\x8F\x35", U'\uFFE5')}},
        {"a yen sign in a UTF-8 name is a character Shift-JIS lacks",
         mark + header + utf8(u8"1,¥ショップ,1\n"),
         {not_in_code_page(2, 2, 0x00A5)}},
        {"percent signs",
         header + "1,a,50%,\x82\x54\x82\x4F\x81\x93,-1.5%\n",  // ５０％
         {problem(TableFault::percent_sign, 2, 3, "50%"),
          problem(TableFault::percent_sign, 2, 4, "\x82\x54\x82\x4F\x81\x93"),
          problem(TableFault::percent_sign, 2, 5, "-1.5%")}},
        {"exponents",
         header + "1,a,1.5E+10,1E-05,2.50e3,\x82\x50\x82\x64\x81\x7B\x82\x51\n",
         {problem(TableFault::exponent, 2, 3, "1.5E+10"),
          problem(TableFault::exponent, 2, 4, "1E-05"),
          problem(TableFault::exponent, 2, 5, "2.50e3"),
          problem(TableFault::exponent, 2, 6, "\x82\x50\x82\x64\x81\x7B\x82\x51")}},  // １Ｅ＋２
        {"text that only looks like formatting",
         header + "1,a,E5,1E,%,\\,1%%,$,1E+\n",
         {problem(TableFault::not_a_number, 2, 3, "E5"),
          problem(TableFault::not_a_number, 2, 4, "1E"),
          problem(TableFault::not_a_number, 2, 5, "%"),
          problem(TableFault::not_a_number, 2, 6, "\\"),
          problem(TableFault::not_a_number, 2, 7, "1%%"),
          problem(TableFault::not_a_number, 2, 8, "$"),
          problem(TableFault::not_a_number, 2, 9, "1E+")}},
        {"a line break in a cell, its next line taken with it",
         header + "1,\"a\nb\",1\n2,c,x\n",
         {problem(TableFault::line_break_in_cell, 2, 2),
          problem(TableFault::not_a_number, 4, 3, "x")}},
        {"line breaks over several lines, CR LF, in two cells of one row",
         header + "1,a,1\r\n1,\"a\r\n\r\nb\",\"\"\"\r\nc\"\"\",1\r\n2,b,x\r\n",
         {problem(TableFault::line_break_in_cell, 3, 2),
          problem(TableFault::not_a_number, 7, 3, "x")}},
        {"a line break in a cell of the header",
         "world,\"na\nme\",number\n1,a,x\n",
         {problem(TableFault::not_a_number, 3, 3, "x")}},
        {"a line break in a UTF-8 cell",
         mark + header + utf8(u8"1,\"ス\nス\",1\n2,ス,x\n"),
         {problem(TableFault::line_break_in_cell, 2, 2),
          problem(TableFault::not_a_number, 4, 3, "x")}},
        {"a quote never closed",
         header + "1,\"a,1\n2,b,x\n",
         {problem(TableFault::quote_not_closed, 2, 2),
          problem(TableFault::not_a_number, 3, 3, "x")}},
        {"a quote closed by text on a later line",
         header + "1,\"a,1\n2,b\"c,x\n",
         {problem(TableFault::quote_not_closed, 2, 2),
          problem(TableFault::not_a_number, 3, 3, "x")}},
        {"a quote closed later, then a cell that is not",
         header + "1,\"a\nb\",\"c\nd\"e\n2,b,x\n",
         {problem(TableFault::quote_not_closed, 2, 2), problem(TableFault::quote_not_closed, 3, 2),
          problem(TableFault::not_a_number, 4, 1, "d\"e"),
          problem(TableFault::not_a_number, 5, 3, "x")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(problems_of(c.csv), c.expected);
    }
}

// What the slips' checks must not catch: whole numbers with a point and zeros, a table of comma
// lines whose cells hold tabs, quoted cells closed on their line.
TEST(SystemTable, ReadsWhatOnlyLooksLikeASlip) {
    const std::vector<std::string> tables = {
        header + "1.0,a,12.000,\"1,000.00\",\x82\x50\x82\x51\x81\x44\x82\x4F,-3.0,0.0,-0.00\n",
        "world\tname\tnumber\n1,a,12,1000,12,-3\n1,b\t,12,1000,12,-3\n",
        header + "1,\"a\tb\",12,1000,12,-3\n1,\"b\"\"\",12,\"1,000\",12,-3\n",
    };
    for (const std::string& csv : tables) {
        SCOPED_TRACE(csv);
        try {
            const SystemTable t = parse_system_table(csv);
            ASSERT_FALSE(t.rows_by_world[0].empty());
            for (const SystemTableRow& row : t.rows_by_world[0]) {
                EXPECT_EQ(row.number, 12);
                EXPECT_EQ(row.values, (std::array<std::int32_t, 6>{1000, 12, -3, 0, 0, 0}));
            }
        } catch (const TableError& e) {
            ADD_FAILURE() << ::testing::PrintToString(e.problems());
        }
    }
}

TEST(SystemTable, ReportsAtMostFiftyProblems) {
    for (const std::size_t bad_lines : {50u, 80u}) {
        SCOPED_TRACE(bad_lines);
        const std::vector<TableProblem> problems =
            problems_of(header + repeated("1,a,bad\n", bad_lines));
        ASSERT_EQ(problems.size(), bad_lines == 50 ? 50u : 51u);
        EXPECT_EQ(problems[49], problem(TableFault::not_a_number, 51, 3, "bad"));
        if (bad_lines > 50) {
            EXPECT_EQ(problems[50], problem(TableFault::too_many_problems));
        }
    }
    // A shifted row's problems become one line: the list is shorter and still says it stopped.
    const std::vector<TableProblem> problems =
        problems_of(header + "1,a,1\n1,,b,2,1,2,3,4,5,6\n" + repeated("1,a,bad\n", 80));
    ASSERT_FALSE(problems.empty());
    EXPECT_EQ(problems.front(), problem(TableFault::row_shifted, 3, 2));
    EXPECT_LT(problems.size(), 51u);
    EXPECT_EQ(problems.back(), problem(TableFault::too_many_problems));
}

TEST(SystemTable, RefusesAFileTooLargeToBeATable) {
    // At the limit, the file is read (and refused for what it holds).
    std::string csv = "\xFF\xFE" + std::string(table::max_table_bytes - 2, 'x');
    EXPECT_EQ(problems_of(csv), (std::vector<TableProblem>{problem(TableFault::utf16)}));
    csv += 'x';
    EXPECT_EQ(
        problems_of(csv),
        (std::vector<TableProblem>{problem(TableFault::too_large, 0, 0, {}, (64 << 20) + 1)}));
}

// A line is tab-separated when its fields are split at tabs rather than commas: nine fields at
// tabs and one at commas; blanks around numbers, tabs among them, stay part of a comma-separated
// cell.
TEST(SystemTable, TabsAmongBlanksAreNoTabSeparatedTable) {
    const std::string blanks = header +
                               "1,a, \t3\t ,\t4\t,\t5\t, 6 ,\t7,8\t,\t9\n"
                               "2,b,\t1\t,\t2\t,\t3\t,\t4\t,\t5\t,\t6\t,\t7\t\n";
    try {
        const SystemTable t = parse_system_table(blanks);
        EXPECT_EQ(t.rows_by_world[0].at(0).number, 3);
        EXPECT_EQ(t.rows_by_world[0].at(0).values, (std::array<std::int32_t, 6>{4, 5, 6, 7, 8, 9}));
        EXPECT_EQ(t.rows_by_world[1].at(0).values, (std::array<std::int32_t, 6>{2, 3, 4, 5, 6, 7}));
    } catch (const TableError& e) {
        ADD_FAILURE() << ::testing::PrintToString(e.problems());
    }
    const std::string nine_fields =
        "world\tname\tnumber\tv1\tv2\tv3\tv4\tv5\tv6\n1\ta\t1\t1\t2\t3\t4\t5\t6\n"
        "2\t\"b,c\"\t1\t\"1,000\"\t2\t3\t4\t5\t6\n";
    EXPECT_EQ(problems_of(nine_fields),
              (std::vector<TableProblem>{problem(TableFault::tab_separated)}));
}

// A table out of shape is said once, as the shape it is: a column inserted (a memo at B), the
// world's column deleted, a row of totals at the bottom, one row whose cells stand one to the
// right. A cell is told to be cleared only where it alone is wrong.
TEST(SystemTable, ATableOutOfShapeIsSaidOnce) {
    const auto rows = [](const std::string& first, int count, const std::string& rest) {
        std::string csv;
        for (int r = 0; r < count; ++r) csv += first + std::to_string(r) + rest + "\n";
        return csv;
    };
    struct Case {
        const char* what;
        std::string csv;
        std::vector<TableProblem> expected;
    };
    const std::vector<Case> cases = {
        {"a memo column inserted at B",
         "world,memo,name,number,v1,v2,v3,v4,v5,v6\n" + rows("1,memo,s", 30, ",5,1,2,3,4,5,16"),
         {problem(TableFault::column_inserted, 2, 2)}},
        {"an empty column inserted at B, rows without values",
         header + rows("1,,s", 20, ",5"),
         {problem(TableFault::column_inserted, 2, 2)}},
        {"an empty column inserted at C",
         header + rows("2,s", 12, ",,7,1,2,3,4,5,6"),
         {problem(TableFault::column_inserted, 2, 3)}},
        {"an empty column inserted at D",
         header + rows("2,s", 12, ",7,,1,2,3,4,5,6"),
         {problem(TableFault::column_inserted, 2, 4)}},
        {"the world's column deleted",
         "name,number,v1\n" + rows("s", 10, ",5,1,2,3,4,5,6"),
         {problem(TableFault::column_deleted, 2, 1)}},
        {"from row 5 on: the first rows read",
         header + "1,a,1\n1,b,2\n1,c,3\n" + rows("1,memo,s", 10, ",5,1"),
         {problem(TableFault::column_inserted, 5, 2)}},
        {"a total row at the bottom",
         header + "1,a,1,1,2\n2,b,2,3,4\n,total,,4,6\n",
         {problem(TableFault::total_row, 4)}},
        {"a total row named in A",
         header + "1,a,1,1,2\n" + "\x8D\x87\x8C\x76,,,1,2\n",  // 合計
         {problem(TableFault::total_row, 3)}},
        {"the sums of the rows above, unnamed",
         header + "1,a,1,1,2\n2,b,2,3,4\n,,,4,6\n",
         {problem(TableFault::total_row, 4)}},
        {"one row shifted right",
         header + "1,a,1\n1,,b,2,1,2,3,4,5,6\n1,c,3\n",
         {problem(TableFault::row_shifted, 3, 2)}},
        {"a cell after I that alone is wrong",
         header + "1,a,1,1,2,3,4,5,6,memo\n",
         {problem(TableFault::too_many_cells, 2, 10, "memo")}},
        {"numbers that are wrong in most rows, with nothing to shift",
         header + rows("1,a", 5, ",x"),
         [] {
             std::vector<TableProblem> each;
             for (std::size_t r = 0; r < 5; ++r)
                 each.push_back(problem(TableFault::not_a_number, 2 + r, 3, "x"));
             return each;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(problems_of(c.csv), c.expected);
    }
}
