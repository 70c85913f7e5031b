#include "program/file_lookup.hpp"

#include <gtest/gtest.h>

#include "tests/process.hpp"

using namespace program;
namespace fs = std::filesystem;

namespace {

// Names as UTF-8 in plain strings, which GoogleTest prints.
std::string u8(const fs::path& p) { return testsupport::utf8(p.u8string()); }
std::string u8(const std::u8string& s) { return testsupport::utf8(s); }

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

TEST(FileLookup, ExactNameFirstThenOneDecomposedNameElseTheNearMisses) {
    const std::u8string wanted = u8"進行_次のページへ.flw";
    const std::u8string decomposed = u8"進行_次の\u30D8\u309Aーシ\u3099へ.flw";
    struct Case {
        const char* what;
        std::vector<std::u8string> files;
        std::u8string found;                     // the name find_input gives
        std::vector<std::u8string> near_misses;  // in any order
    };
    const std::vector<Case> cases = {
        {"exact", {wanted, decomposed}, wanted, {}},
        {"decomposed only", {decomposed, u8"other.flw"}, decomposed, {}},
        {"missing", {u8"other.flw"}, wanted, {}},
        {"full-width underscore and extra extension",
         {u8"進行＿次のページへ.flw", u8"進行_次のページへ.flw.txt"},
         wanted,
         {u8"進行＿次のページへ.flw", u8"進行_次のページへ.flw.txt"}},
#ifdef _WIN32
        // Names that differ only in letter case are one name to Windows: the file is the input.
        {"other letter case", {u8"進行_次のページへ.FLW"}, wanted, {}},
#else
        {"other letter case", {u8"進行_次のページへ.FLW"}, wanted, {u8"進行_次のページへ.FLW"}},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempFolder folder;
        for (const auto& f : c.files) touch(folder.path() / fs::path(f));
        platform::ErrorCode error = 0;
        const platform::Folder opened = platform::Folder::open(folder.path(), error);
        ASSERT_EQ(error, 0u);
        const Lookup found = find_input(opened, wanted);
        EXPECT_EQ(u8(found.name), u8(c.found));
        std::vector<std::string> names, expected;
        for (const auto& p : found.near_misses) names.push_back(u8(p));
        for (const auto& n : c.near_misses) expected.push_back(u8(n));
        std::sort(names.begin(), names.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected);
    }
}

TEST(FileLookup, TwoDecomposedCandidatesAreNamedNotChosen) {
    // ペ and ジ decomposed one at a time: two files that both compose to the wanted name.
    testsupport::TempFolder folder;
    const std::u8string one = u8"進行_次の\u30D8\u309Aージへ.flw";
    touch(folder.path() / fs::path(one));
    touch(folder.path() / fs::path(u8"進行_次のペーシ\u3099へ.flw"));
    platform::ErrorCode error = 0;
    const platform::Folder opened = platform::Folder::open(folder.path(), error);
    ASSERT_EQ(error, 0u);
    const Lookup found = find_input(opened, u8"進行_次のページへ.flw");
    EXPECT_EQ(u8(found.name), u8(std::u8string(u8"進行_次のページへ.flw")));
    EXPECT_EQ(found.near_misses.size(), 2u);
}
