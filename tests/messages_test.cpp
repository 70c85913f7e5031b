#include "program/messages.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

using namespace program;

namespace {

bool is_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const std::size_t n = b < 0x80         ? 1
                              : (b >> 5) == 6  ? 2
                              : (b >> 4) == 14 ? 3
                              : (b >> 3) == 30 ? 4
                                               : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += n;
    }
    return true;
}

}  // namespace

// That each entry places the values of its kinds, the same in both languages, is checked as the
// catalogue is compiled.
TEST(Catalogue, EveryEntryHasBothLanguagesInUtf8) {
    const auto entries = catalogue();
    ASSERT_FALSE(entries.empty());
    for (const CatalogueEntry& e : entries) {
        SCOPED_TRACE(std::string(e.english));
        EXPECT_FALSE(e.japanese.empty());
        EXPECT_FALSE(e.english.empty());
        EXPECT_TRUE(is_utf8(e.japanese));
        EXPECT_TRUE(is_utf8(e.english));
    }
}

TEST(Catalogue, JapaneseEntriesAreJapaneseAndEnglishOnesAreNot) {
    // A Japanese text that differs from its English one and stands for words is not ASCII.
    for (const CatalogueEntry& e : catalogue()) {
        SCOPED_TRACE(std::string(e.english));
        const bool ja_has_non_ascii =
            std::any_of(e.japanese.begin(), e.japanese.end(), [](char c) { return c & 0x80; });
        const bool en_is_ascii =
            std::none_of(e.english.begin(), e.english.end(), [](char c) { return c & 0x80; });
        EXPECT_TRUE(en_is_ascii || e.id == MessageId::list_separator);
        const bool en_has_words = std::any_of(e.english.begin(), e.english.end(),
                                              [](char c) { return std::isalpha(c & 0x7F); });
        if (e.japanese != e.english && en_has_words) {
            EXPECT_TRUE(ja_has_non_ascii);
        }
    }
}

// Each kind of value shows as its text or its number, and a message (a detail too) as its own
// text, in its place in either language's sentence.
TEST(Render, FillsPlaceholdersWithEachKindOfValue) {
    struct Case {
        const char* what;
        Message message;
        std::string japanese;
        std::string english;
    };
    const Case cases[] = {
        {"a file name and a path", msg::input_missing(FileName{"a.cha"}, Path{"/tmp/ゲーム"}),
         "a.cha が見つかりません（探したフォルダー：/tmp/ゲーム）。",
         "a.cha is missing (looked for in /tmp/ゲーム)"},
        {"plain text", msg::internal_error(Text{"bad_cast"}),
         "プログラムの内部でエラーが起きたため、何も書き出さずに終了しました（bad_cast）。",
         "internal error; nothing was written (bad_cast)"},
        {"a number, text, messages and a cell's text",
         msg::table_cell(FileName{"t.csv"}, 5, Text{"F"}, msg::column_value(3),
                         msg::table_not_a_number(CellText{"なし"})),
         "t.csv 5行目・F列（値3）：「なし」は整数ではありません。数字だけで入力してください（例："
         "120、-5）。",
         "t.csv, row 5, column F (value 3): \"なし\" is not a whole number; enter digits only "
         "(for example 120 or -5)."},
        {"a negative quantity keeps its sign, its digits in groups",
         msg::table_row_sum_out_of_range(-2147483649),
         "値1～値6の合計（-2,147,483,649）が扱える範囲（-2,147,483,648～2,147,483,647）を超えていま"
         "す。",
         "values 1 to 6 add up to -2,147,483,649, outside the range that can be used "
         "(-2,147,483,648 to 2,147,483,647)."},
        {"quantities of one to four digits", msg::palette_slots_needed(1000, 216),
         "必要なスロットは1,000個、パレットにあるのは216個です（スロット0～31の32個に、ワールドご"
         "との行数を8の倍数に切り上げた数を足したもの。最低でも216個）",
         "1,000 slots are needed and the palette has 216 (slots 0 to 31, then each world's rows "
         "rounded up to a multiple of eight; at least 216)"},
        {"a row and a code as they are", msg::table_bad_utf8(FileName{"t.csv"}, 1302),
         "t.csv は BOM 付きの UTF-8 ですが、1302行目に UTF-8 として正しくない部分があります。保存"
         "し直してください。",
         "t.csv starts with the UTF-8 mark, but row 1302 is not valid UTF-8; save it again."},
        {"a list of messages",
         msg::input_near_misses(
             FileName{"a.csv"},
             {msg::near_miss_item(FileName{"a.csv.txt"}, msg::name_extra_extension(Text{".txt"})),
              msg::near_miss_item(FileName{"a (2).csv"}, msg::name_copy_mark(FileName{" (2)"}))},
             Path{"/g"}),
         "a.csv "
         "が見つかりません。似た名前のファイルがあります：a.csv.txt（名前の最後に余分な拡張子「"
         ".txt」が付いています。エクスプローラーの［表示］で［ファイル名拡張子］をオンにすると確認"
         "できます）、a (2).csv（「 (2)」が付いています）。どれか1つの名前を a.csv "
         "に変更してください（フォルダー：/g）。",
         "a.csv is missing, but there are files of names like it: a.csv.txt (the name ends in an "
         "extra extension \".txt\" (turn on File name extensions under View in Explorer to see "
         "it)), a (2).csv (\" (2)\" was added to the name); rename one of them to a.csv (in /g)"},
        {"a detail, on a line of its own",
         msg::file_cut_short(FileName{"s.stg4_1010"}, msg::kind_stage(),
                             Detail{msg::place_at_offset(7, msg::detail_text_count(9, 2))}),
         "s.stg4_1010 のデータが途中で終わっています（ステージファイル（.stg4_1010）として最後ま"
         "で読み取れません）。保存し直すか、コピーし直してください。\n"
         "  詳細：先頭から7バイトの位置で、文字列の長さが9になっていますが、残りの2バイトを超えて"
         "います",
         "s.stg4_1010 ends too soon (it cannot be read to the end as a stage file (.stg4_1010)); "
         "save it or copy it again\n"
         "  details: at byte 7, a text count of 9 exceeds the 2 bytes left"},
        {"lines after the sentences, then a detail",
         msg::palette_too_small(
             FileName{"s.stg4_1010"}, 8, Detail{msg::palette_slots_needed(224, 216)},
             Lines{{msg::palette_world_slots(1, 9, 16), msg::palette_world_slots(2, 8, 8)}}),
         "s.stg4_1010 のキャラクターパレットのスロットが、あと8個足りません。パレットにキャラク"
         "ターを追加するか、システム表の行を減らしてください。\n"
         "  詳細：必要なスロットは224個、パレットにあるのは216個です（スロット0～31の32個に、ワー"
         "ルドごとの行数を8の倍数に切り上げた数を足したもの。最低でも216個）\n"
         "  ワールド1：9行 → 16スロット\n"
         "  ワールド2：8行 → 8スロット",
         "s.stg4_1010: the character palette is 8 slots short; add characters to the base "
         "stage's palette, or remove rows from the system table\n"
         "  details: 224 slots are needed and the palette has 216 (slots 0 to 31, then each "
         "world's rows rounded up to a multiple of eight; at least 216)\n"
         "  world 1: 9 rows -> 16 slots\n"
         "  world 2: 8 rows -> 8 slots"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(render(c.message, Language::japanese), c.japanese);
        EXPECT_EQ(render(c.message, Language::english), c.english);
    }
}

// The system's own text for an error, in the user's language where the system or the catalogue
// has it, with its number where the text is the system's.
TEST(Render, SystemErrorsInTheUsersLanguage) {
#ifdef _WIN32
    constexpr std::uint32_t missing = 2;  // ERROR_FILE_NOT_FOUND
#else
    constexpr std::uint32_t missing = ENOENT;
#endif
    const Message m = msg::system_error(SystemError{missing});
    EXPECT_FALSE(render(m, Language::english).empty());
    EXPECT_FALSE(render(m, Language::japanese).empty());
#ifndef _WIN32
    const std::string number = std::to_string(ENOENT);
    EXPECT_EQ(render(m, Language::english), "no such file or folder (error " + number + ")");
    EXPECT_EQ(render(m, Language::japanese),
              "ファイルまたはフォルダーがありません（エラー番号" + number + "）");
    // A code the catalogue does not know keeps the system's text and its number.
    const std::string other = render(msg::system_error(SystemError{ENOTSOCK}), Language::japanese);
    EXPECT_NE(other.find("（エラー番号" + std::to_string(ENOTSOCK) + "）"), std::string::npos);
#else
    EXPECT_NE(render(m, Language::japanese).find("（エラー番号2）"), std::string::npos);
#endif
}

#ifndef _WIN32
TEST(UserLanguage, FirstOfLcAllLcMessagesAndLangThatIsSet) {
    struct Case {
        const char* lc_all;
        const char* lc_messages;
        const char* lang;
        Language expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, "ja_JP.UTF-8", Language::japanese},
        {nullptr, nullptr, "C.UTF-8", Language::english},
        {"", "", "ja_JP.SJIS", Language::japanese},
        {"C", nullptr, "ja_JP.UTF-8", Language::english},
        {nullptr, "ja", "en_US.UTF-8", Language::japanese},
        {nullptr, nullptr, nullptr, Language::english},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lc_all ? c.lc_all : "-") + " " +
                     (c.lc_messages ? c.lc_messages : "-") + " " + (c.lang ? c.lang : "-"));
        const std::pair<const char*, const char*> vars[] = {
            {"LC_ALL", c.lc_all}, {"LC_MESSAGES", c.lc_messages}, {"LANG", c.lang}};
        for (const auto& [name, value] : vars) {
            if (value) {
                setenv(name, value, 1);
            } else {
                unsetenv(name);
            }
        }
        EXPECT_EQ(user_language(), c.expected);
    }
}
#endif
