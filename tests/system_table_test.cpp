#include "table/system_table.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "tests/process.hpp"

using table::parse_system_table;
using table::SystemTable;
using table::TableError;

namespace {

const std::string header = "world,name,number,v1,v2,v3,v4,v5,v6\n";

struct GoodCase {
    const char* what;
    std::string csv;
    std::function<void(const SystemTable&)> check;
};

std::size_t total_rows(const SystemTable& t) {
    std::size_t n = 0;
    for (const auto& rows : t.rows_by_world) n += rows.size();
    return n;
}

}  // namespace

TEST(SystemTable, LoadsWhatSpreadsheetsWrite) {
    const std::vector<GoodCase> cases = {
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
        {"trailing empty cells and a short row", header + "1,a,1,1,2,3,4,5,6,,\n1,b,7\n1,c,8,9\n",
         [](const SystemTable& t) {
             ASSERT_EQ(t.rows_by_world[0].size(), 3u);
             EXPECT_EQ(t.rows_by_world[0][1].values, (std::array<std::int32_t, 6>{}));
             EXPECT_EQ(t.rows_by_world[0][2].values[0], 9);
             EXPECT_EQ(t.world_sums[0], 30);
         }},
        {"blanks around numbers, minus sign, empty field", header + "1,a, 7 ,-5,\t3,,0,-1, \n",
         [](const SystemTable& t) {
             const auto& row = t.rows_by_world[0].at(0);
             EXPECT_EQ(row.number, 7);
             EXPECT_EQ(row.values, (std::array<std::int32_t, 6>{-5, 3, 0, 0, -1, 0}));
             EXPECT_EQ(t.world_sums[0], -3);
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
        {"a 99-byte name and int32 limits",
         header + "1," + std::string(99, 'n') + ",-2147483648,2147483647,0,0,0,0,0\n",
         [](const SystemTable& t) {
             EXPECT_EQ(t.rows_by_world[0].at(0).name.size(), 99u);
             EXPECT_EQ(t.rows_by_world[0][0].number, std::numeric_limits<std::int32_t>::min());
             EXPECT_EQ(t.world_sums[0], std::numeric_limits<std::int32_t>::max());
         }},
    };
    for (const GoodCase& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.check(parse_system_table(c.csv, "t.csv"));
        } catch (const TableError& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

TEST(SystemTable, CrLfLoadsLikeLf) {
    const std::string lf = header + "1,a,1,2,3,4,5,6,7\n4,b,2,3,4,5,6,7,8\n";
    std::string crlf;
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(parse_system_table(lf, "t.csv"), parse_system_table(crlf, "t.csv"));
}

TEST(SystemTable, EachFaultNamesItsLineAndColumn) {
    struct BadCase {
        std::string csv;
        std::vector<std::string> expected;  // each message begins with one of these, in order
    };
    const std::vector<BadCase> cases = {
        {header + "1,a,1, 7a\n", {"t.csv:2:4: value 1 \" 7a\" is not a whole number"}},
        {header + "1,a,1.5\n", {"t.csv:2:3: number \"1.5\""}},
        {header + "x,a,1\n", {"t.csv:2:1: world \"x\""}},
        {header + "1,a,\xEF\xBC\x97\n", {"t.csv:2:3: number \"\\xEF\\xBC\\x97\""}},  // full-width 7
        {header + "1,a,2147483648\n", {"t.csv:2:3: number \"2147483648\""}},
        {header + "1,a,-\n", {"t.csv:2:3: number \"-\""}},
        {header + "0,a,1\n11,b,1\n-1,c,1\n",
         {"t.csv:2:1: world 0 is outside 1 to 10", "t.csv:3:1: world 11 is outside",
          "t.csv:4:1: world -1 is outside"}},
        {header + "1," + std::string(100, 'n') + ",1\n", {"t.csv:2:2: the name is 100 bytes long"}},
        {header + "1,ab\x83,1\n", {"t.csv:2:2: the name is not valid Shift-JIS (byte 3"}},
        {header + "1,\x83\x20,1\n", {"t.csv:2:2: the name is not valid Shift-JIS (byte 1"}},
        {header + "1,a\n",
         {"t.csv:2:1: a row needs at least a world, a name and a number (found 2"}},
        {header + "1,a,1,1,1,1,1,1,1,x\n", {"t.csv:2:10: a row has nine cells"}},
        {header + "1,a,1,1,1,1,1,1,1,,5\n", {"t.csv:2:11: a row has nine cells"}},
        {header + "1,\"a,1\n", {"t.csv:2:2: a quoted cell is not closed on its line"}},
        {header + "1,\"a\"b,1\n", {"t.csv:2:2: text after the closing quote"}},
        {"\xEF\xBB\xBFworld,name\n1,a,1\n",
         {"t.csv:1:1: the table is saved as UTF-8; save it as \"CSV (comma delimited)\""}},
        {header + "1,a,1,2147483647,1\n",
         {"t.csv: the values of world 1 add up to 2147483648",
          "t.csv: the values of worlds 1 to 9 add up to 2147483648"}},
        {header + "10,a,1,-2147483648,-1\n",
         {"t.csv: the values of world 10 add up to -2147483649"}},
        {header + "2,a,1,2147483647\n3,b,1,2147483647\n",
         {"t.csv: the values of worlds 1 to 9 add up to 4294967294"}},
        {header + "1,a,1,x\n1,b\n2,c,1\n4,d,y\n",
         {"t.csv:2:4: value 1 \"x\"", "t.csv:3:1: a row needs", "t.csv:5:3: number \"y\""}},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.csv);
        try {
            (void)parse_system_table(c.csv, "t.csv");
            ADD_FAILURE() << "loaded";
        } catch (const TableError& e) {
            ASSERT_EQ(e.messages().size(), c.expected.size()) << e.what();
            for (std::size_t i = 0; i < c.expected.size(); ++i) {
                EXPECT_EQ(e.messages()[i].rfind(c.expected[i], 0), 0u) << e.messages()[i];
            }
        }
    }
}

TEST(SystemTable, ReportsAtMostFiftyProblems) {
    std::string csv = header;
    for (int i = 0; i < 80; ++i) csv += "1,a,bad\n";
    try {
        (void)parse_system_table(csv, "t.csv");
        FAIL() << "loaded";
    } catch (const TableError& e) {
        ASSERT_EQ(e.messages().size(), 51u);
        EXPECT_EQ(e.messages()[49].rfind("t.csv:51:3: ", 0), 0u);
        EXPECT_NE(e.messages()[50].find("stopped after 50 problems"), std::string::npos);
    }
}

TEST(SystemTable, LoadsFromAFileAndNamesAMissingOne) {
    const testsupport::TempFolder folder;
    const auto& dir = folder.path();
    const auto path = dir / "table.csv";
    std::ofstream(path, std::ios::binary) << header << "3,a,1,1,1,1,1,1,1\r\n";
    EXPECT_EQ(table::load_system_table(path).world_sums[2], 6);
    std::filesystem::remove(path);
    try {
        (void)table::load_system_table(path);
        FAIL() << "loaded";
    } catch (const TableError& e) {
        EXPECT_NE(std::string(e.what()).find("table.csv: no such file"), std::string::npos);
    }
    try {
        (void)table::load_system_table(dir);
        FAIL() << "loaded";
    } catch (const TableError& e) {
        EXPECT_NE(std::string(e.what()).find("is a folder"), std::string::npos);
    }
}
