#include "program/file_lookup.hpp"

#include <gtest/gtest.h>

#include "tests/process.hpp"
#include "text/cp932.hpp"

using namespace program;
namespace fs = std::filesystem;

namespace {

// Names as UTF-8 in plain strings, which GoogleTest prints.
std::string u8(const fs::path& p) { return testsupport::utf8(p.u8string()); }
std::string u8(const std::u8string& s) { return testsupport::utf8(s); }
std::string u8(const std::string& s) { return s; }

void touch(const fs::path& p) { testsupport::write_file(p, {1}); }

}  // namespace

TEST(FileLookup, ComposesVoicedAndSemiVoicedKana) {
    // デ as テ and the combining mark; ペ as ヘ and the semi-voiced mark; が, ヴ, ゞ likewise.
    EXPECT_EQ(composed_name(U"\u30C6\u3099\u30D5\u30A9\u30EB\u30C8.cha"), U"デフォルト.cha");
    EXPECT_EQ(composed_name(U"\u30D8\u309A\u30FC\u30B7\u3099"), U"ページ");
    EXPECT_EQ(composed_name(U"\u304B\u3099\u30A6\u3099\u309D\u3099"), U"がヴゞ");
    // A mark after a kana that takes none, or at the start, stays.
    EXPECT_EQ(composed_name(U"\u3099\u30A2\u3099\u30AB\u309A"), U"\u3099\u30A2\u3099\u30AB\u309A");
    EXPECT_EQ(folded_name(U"（生成用）ＡＢ＿x.STG"), U"(生成用)ab_x.stg");
}

namespace {

using Kind = NameDifference::Kind;

// A difference as text, which GoogleTest prints.
std::string shown(const std::vector<NameDifference>& differences) {
    std::string out;
    for (const NameDifference& d : differences)
        out += std::to_string(static_cast<int>(d.kind)) + "\"" + u8(d.text) + "\" ";
    return out;
}

platform::Folder open_folder(const fs::path& path) {
    platform::ErrorCode error = 0;
    platform::Folder opened = platform::Folder::open(path, error);
    EXPECT_EQ(error, 0u);
    return opened;
}

// A name looked for, a name found beside it, and the differences that make it a near miss.
struct NameCase {
    std::u32string wanted;
    std::u32string found;
    std::vector<NameDifference> expected;  // none: the name does not come close
};

void expect_differences(const std::vector<NameCase>& cases) {
    for (const NameCase& c : cases) {
        SCOPED_TRACE(u8(text::cp932::to_utf8(c.found)));
        const std::optional<std::vector<NameDifference>> found =
            name_differences(c.wanted, c.found);
        EXPECT_EQ(found.has_value(), !c.expected.empty());
        if (found) {
            EXPECT_EQ(shown(*found), shown(c.expected));
        }
    }
}

}  // namespace

// Each slip of a name is found and named: what a copy or a download adds, a space before the
// extension, full-width forms, letter case, an extra or another extension, and several at once.
TEST(FileLookup, NamesEachDifferenceOfANearMiss) {
    const std::u32string csv = U"翠ルーン聖堂システム.csv";
    const std::u32string stage = U"翠ルーン聖堂-1(生成用).stg4_1010";
    const std::u32string flow = U"進行_次のページへ.flw";
    const std::vector<NameCase> cases = {
        {csv, U"翠ルーン聖堂システム - コピー.csv", {{Kind::copy_mark, u8" - コピー"}}},
        {csv, U"翠ルーン聖堂システム - コピー (2).csv", {{Kind::copy_mark, u8" - コピー (2)"}}},
        {csv, U"翠ルーン聖堂システム - Copy.csv", {{Kind::copy_mark, u8" - Copy"}}},
        {csv, U"翠ルーン聖堂システム のコピー.csv", {{Kind::copy_mark, u8" のコピー"}}},
        {csv, U"翠ルーン聖堂システムのコピー.csv", {{Kind::copy_mark, u8"のコピー"}}},
        {csv, U"翠ルーン聖堂システム (2).csv", {{Kind::copy_mark, u8" (2)"}}},
        {csv, U"翠ルーン聖堂システム(13).csv", {{Kind::copy_mark, u8"(13)"}}},
        {csv, U"翠ルーン聖堂システム（２）.csv", {{Kind::copy_mark, u8"（２）"}}},
        {csv, U"翠ルーン聖堂システム .csv", {{Kind::space_before_extension, {}}}},
        {csv, U"翠ルーン聖堂システム\u3000.csv", {{Kind::space_before_extension, {}}}},
        {csv, U"翠ルーン聖堂システム.csv.txt", {{Kind::extra_extension, u8".txt"}}},
        {csv,
         U"翠ルーン聖堂システム.CSV.txt.bak",
         {{Kind::letter_case, {}}, {Kind::extra_extension, u8".txt.bak"}}},
        {csv, U"翠ルーン聖堂システム.txt", {{Kind::text_extension, {}}}},
        {csv,
         U"翠ルーン聖堂システム (2).txt",
         {{Kind::copy_mark, u8" (2)"}, {Kind::text_extension, {}}}},
        {csv, U"翠ルーン聖堂システム.CSV", {{Kind::letter_case, {}}}},
        {stage, U"翠ルーン聖堂-1（生成用）.stg4_1010", {{Kind::full_width_brackets, {}}}},
        {stage, U"翠ルーン聖堂-1(生成用).stg4＿1010", {{Kind::full_width_underscore, {}}}},
        {stage,
         U"翠ルーン聖堂－１（生成用）．ｓｔｇ４＿１０１０",
         {{Kind::full_width_brackets, {}},
          {Kind::full_width_underscore, {}},
          {Kind::full_width_other, u8"－１．ｓｔｇ４０"}}},
        {stage, U"翠ルーン聖堂-1(生成用).STG4_1010", {{Kind::letter_case, {}}}},
        {stage,
         U"翠ルーン聖堂-1（生成用） - コピー.stg4_1010.txt",
         {{Kind::full_width_brackets, {}},
          {Kind::copy_mark, u8" - コピー"},
          {Kind::extra_extension, u8".txt"}}},
        {flow,
         U"進行＿次のページへ - コピー .flw",
         {{Kind::full_width_underscore, {}},
          {Kind::copy_mark, u8" - コピー"},
          {Kind::space_before_extension, {}}}},
        {flow, U"進行_次のページヘ.flw", {}},  // ヘ is another letter
        {flow, U"進行_次のページへ.txt", {}},  // .txt stands for .csv alone
        {flow, U"進行_次のページへ (2) (3).flw", {}},
        {flow, U"進行_次のページへ - コピー - コピー.flw", {}},
        {flow, U"進行_次のページへ ().flw", {}},
        {flow, U"進行_次のページへ.flw.", {}},
        {flow, U"進行_次のページへ.flw.flw", {{Kind::extra_extension, u8".flw"}}},
        {flow, flow, {}},
        {flow, U"進行_前のページへ.flw", {}},
        {flow, U"コピー.flw", {}},
        {csv, U"翠ルーン聖堂システム", {}},
        {csv, U".csv", {}},
    };
    expect_differences(cases);
}

TEST(FileLookup, ExactNameFirstThenOneDecomposedNameElseTheNearMisses) {
    const std::u8string wanted = u8"進行_次のページへ.flw";
    const std::u8string decomposed = u8"進行_次の\u30D8\u309Aーシ\u3099へ.flw";
    struct Case {
        const char* what;
        std::vector<std::u8string> files;
        std::u8string found;  // the name find_input gives
        std::vector<std::pair<std::u8string, std::vector<NameDifference>>> near_misses;
    };
    const std::vector<Case> cases = {
        {"exact", {wanted, decomposed}, wanted, {}},
        {"decomposed only", {decomposed, u8"other.flw"}, decomposed, {}},
        {"missing", {u8"other.flw"}, wanted, {}},
        {"full-width underscore, extra extension, a copy",
         {u8"進行＿次のページへ.flw", u8"進行_次のページへ.flw.txt",
          u8"進行_次のページへ - コピー.flw", u8"other.flw"},
         wanted,
         {{u8"進行_次のページへ - コピー.flw", {{Kind::copy_mark, u8" - コピー"}}},
          {u8"進行_次のページへ.flw.txt", {{Kind::extra_extension, u8".txt"}}},
          {u8"進行＿次のページへ.flw", {{Kind::full_width_underscore, {}}}}}},
#ifdef _WIN32
        // Names that differ only in letter case are one name to Windows: the file is the input.
        {"other letter case", {u8"進行_次のページへ.FLW"}, wanted, {}},
#else
        {"other letter case",
         {u8"進行_次のページへ.FLW"},
         wanted,
         {{u8"進行_次のページへ.FLW", {{Kind::letter_case, {}}}}}},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempFolder folder;
        for (const auto& f : c.files) touch(folder.path() / fs::path(f));
        const Lookup found = find_input(open_folder(folder.path()), wanted);
        EXPECT_EQ(u8(found.name), u8(c.found));
        std::vector<std::string> names, expected;
        for (const NearMiss& n : found.near_misses)
            names.push_back(u8(n.name) + ": " + shown(n.differences));
        for (const auto& [name, differences] : c.near_misses)
            expected.push_back(u8(name) + ": " + shown(differences));
        EXPECT_EQ(names, expected);
    }
}

// A table saved from a spreadsheet as text takes the .txt name: Unicode text is UTF-16 (either
// order), which the file's first bytes tell; other text, or a file too short to tell, is not.
TEST(FileLookup, ATableSavedAsTextUnderItsOwnStem) {
    const std::u8string wanted = u8"翠ルーン聖堂システム.csv";
    const std::u8string text = u8"翠ルーン聖堂システム.txt";
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        Kind kind;
    };
    const Case cases[] = {
        {"UTF-16, little-endian", {0xFF, 0xFE, 'w', 0}, Kind::unicode_text},
        {"UTF-16, big-endian", {0xFE, 0xFF, 0, 'w'}, Kind::unicode_text},
        {"tab-separated Shift-JIS", {'w', '\t', 'n'}, Kind::text_extension},
        {"one byte", {0xFF}, Kind::text_extension},
        {"empty", {}, Kind::text_extension},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempFolder folder;
        testsupport::write_file(folder.path() / fs::path(text), c.bytes);
        const Lookup found = find_input(open_folder(folder.path()), wanted);
        ASSERT_EQ(found.near_misses.size(), 1u);
        EXPECT_EQ(u8(found.near_misses[0].name), u8(text));
        EXPECT_EQ(shown(found.near_misses[0].differences), shown({{c.kind, {}}}));
    }
}

TEST(FileLookup, TwoDecomposedCandidatesAreNamedNotChosen) {
    // ペ and ジ decomposed one at a time: two files that both compose to the wanted name.
    testsupport::TempFolder folder;
    const std::u8string one = u8"進行_次の\u30D8\u309Aージへ.flw";
    touch(folder.path() / fs::path(one));
    touch(folder.path() / fs::path(u8"進行_次のペーシ\u3099へ.flw"));
    const Lookup found = find_input(open_folder(folder.path()), u8"進行_次のページへ.flw");
    EXPECT_EQ(u8(found.name), u8(std::u8string(u8"進行_次のページへ.flw")));
    ASSERT_EQ(found.near_misses.size(), 2u);
    for (const NearMiss& n : found.near_misses)
        EXPECT_EQ(shown(n.differences), shown({{Kind::separate_voiced_marks, {}}}));
}

// A one-character slip of an extension, added, left out, changed or swapped, is a near miss
// named with the extension as it is; more than one is not.
TEST(FileLookup, NamesAOneCharacterSlipOfTheExtension) {
    const std::u32string stage = U"翠ルーン聖堂-1(生成用).stg4_1010";
    const std::u32string csv = U"翠ルーン聖堂システム.csv";
    const std::u32string flow = U"進行_次のページへ.flw";
    const std::vector<NameCase> cases = {
        {stage, U"翠ルーン聖堂-1(生成用).stg4_1000", {{Kind::extension_slip, u8".stg4_1000"}}},
        {stage, U"翠ルーン聖堂-1(生成用).stg4_101", {{Kind::extension_slip, u8".stg4_101"}}},
        {stage, U"翠ルーン聖堂-1(生成用).stg_1010", {{Kind::extension_slip, u8".stg_1010"}}},
        {stage, U"翠ルーン聖堂-1(生成用).stg4_10100", {{Kind::extension_slip, u8".stg4_10100"}}},
        {stage,
         U"翠ルーン聖堂-1（生成用）.STG4_1000",
         {{Kind::full_width_brackets, {}}, {Kind::extension_slip, u8".STG4_1000"}}},
        {csv, U"翠ルーン聖堂システム.cvs", {{Kind::extension_slip, u8".cvs"}}},
        {csv, U"翠ルーン聖堂システム.cs", {{Kind::extension_slip, u8".cs"}}},
        {flow, U"進行_次のページへ.flv", {{Kind::extension_slip, u8".flv"}}},
        {flow,
         U"進行_次のページへ (2).fwl",
         {{Kind::copy_mark, u8" (2)"}, {Kind::extension_slip, u8".fwl"}}},
        {stage, U"翠ルーン聖堂-1(生成用).stg4_1100x", {}},
        {stage, U"翠ルーン聖堂-1(生成用).stg3_1000", {}},
        {flow, U"進行_次のページへ.", {}},
        {flow, U"進行_次のページへ.cha", {}},
    };
    expect_differences(cases);
}

// The table under each of its names; the lock files that Excel and LibreOffice keep beside an
// open file are never taken for it nor named as near misses, but tell that it is open; when no
// name is there, the near misses of each, with the name each comes close to.
TEST(FileLookup, TheTableUnderEachOfItsNamesAndTheLockFiles) {
    struct Case {
        const char* what;
        std::vector<std::u8string> files;
        std::vector<std::u8string> found;
        std::vector<std::u8string> open;
        std::vector<std::pair<std::u8string, std::u8string>> near;  // name, the name it is near
    };
    const std::u8string csv = u8"翠ルーン聖堂システム.csv";
    const std::u8string xlsx = u8"翠ルーン聖堂システム.xlsx";
    const std::vector<Case> cases = {
        {"the CSV alone", {csv}, {csv}, {}, {}},
        {"a workbook and the CSV",
         {csv, xlsx, u8"翠ルーン聖堂システム.ods"},
         {xlsx, u8"翠ルーン聖堂システム.ods", csv},
         {},
         {}},
        {"Excel's lock file", {xlsx, u8"~$翠ルーン聖堂システム.xlsx"}, {xlsx}, {xlsx}, {}},
        {"Excel's lock file of a long name",
         {xlsx, u8"~$ーン聖堂システム.xlsx"},
         {xlsx},
         {xlsx},
         {}},
        {"LibreOffice's lock file of the CSV",
         {csv, u8".~lock.翠ルーン聖堂システム.csv#"},
         {csv},
         {csv},
         {}},
        {"lock files alone are no table",
         {u8"~$翠ルーン聖堂システム.xlsx", u8".~lock.翠ルーン聖堂システム.xlsx#"},
         {},
         {xlsx},
         {}},
        {"near misses of the workbook's name",
         {u8"翠ルーン聖堂システム (2).xlsx", u8"翠ルーン聖堂システム.csv.txt"},
         {},
         {},
         {{u8"翠ルーン聖堂システム (2).xlsx", xlsx}, {u8"翠ルーン聖堂システム.csv.txt", u8""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempFolder folder;
        for (const auto& f : c.files) touch(folder.path() / fs::path(f));
        const TableLookup found = find_table(open_folder(folder.path()));
        std::vector<std::string> names, open, near;
        for (const TableLookup::Found& f : found.files) names.push_back(u8(f.found));
        for (const std::u8string_view o : found.open_in_spreadsheet)
            open.push_back(u8(std::u8string(o)));
        for (const NearMiss& n : found.missing.near_misses)
            near.push_back(u8(n.name) + " " + u8(n.wanted));
        std::vector<std::string> expected_names, expected_open, expected_near;
        for (const auto& f : c.found) expected_names.push_back(u8(f));
        for (const auto& o : c.open) expected_open.push_back(u8(o));
        for (const auto& [n, w] : c.near) expected_near.push_back(u8(n) + " " + u8(w));
        EXPECT_EQ(names, expected_names);
        EXPECT_EQ(open, expected_open);
        EXPECT_EQ(near, expected_near);
    }
}
