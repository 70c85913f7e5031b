#include "program/line_wrap.hpp"

#include <gtest/gtest.h>

#include "program/console_text.hpp"
#include "program/file_names.hpp"

using namespace program;

namespace {

Piece text(std::string s) { return {std::move(s), Piece::Kind::text}; }
Piece name(std::string s) { return {std::move(s), Piece::Kind::name}; }
Piece path(std::string s) { return {std::move(s), Piece::Kind::path}; }

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "|";
    return out;
}

}  // namespace

TEST(LineWrap, ColumnsOfWideAmbiguousAndCombiningCharacters) {
    struct Case {
        std::string text;
        std::size_t japanese;
        std::size_t english;
    };
    const Case cases[] = {
        {"abc", 3, 3},
        {"あいう", 6, 6},            // hiragana: wide
        {"ＡＢ", 4, 4},              // full-width forms
        {"ｱｲ", 2, 2},                // half-width katakana: narrow
        {"○※①", 6, 3},               // ambiguous: two columns only in Japanese
        {"か\xE3\x82\x99", 2, 2},    // か and a combining voiced sound mark: one wide character
        {"\xF0\x9F\x98\x80", 2, 2},  // an emoji
        {"\xF0\xA0\xAE\xB7", 2, 2},  // 𠮷, beyond the basic plane
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(columns_of(c.text, Language::japanese), c.japanese);
        EXPECT_EQ(columns_of(c.text, Language::english), c.english);
    }
}

TEST(LineWrap, LinesBreakWhereTheyMayAndFitTheWidth) {
    const std::string stage = "翠ルーン聖堂-1(生成用).stg4_1010";
    struct Case {
        const char* what;
        Line line;
        std::size_t width;
        Language language;
        std::string expected;  // the lines, each ended by "|"
    };
    const Case cases[] = {
        {"English breaks at spaces only",
         {text("the quick brown fox jumps over the lazy dog and runs on")},
         20,
         Language::english,
         "the quick brown fox|  jumps over the|  lazy dog and runs|  on|"},
        {"Japanese breaks between characters",
         {text("あいうえおかきくけこさしすせそ")},
         12,
         Language::japanese,
         "あいうえおか|  きくけこさ|  しすせそ|"},
        {"no line begins with a closing mark or a small kana, none ends with an opening "
         "bracket",
         {text("あいうえお、かきくけ「こっさしすせ」。")},
         12,
         Language::japanese,
         "あいうえお、|  かきくけ|  「こっさし|  すせ」。|"},
        {"a file name stays whole",
         {text("ファイル "), name(stage), text(" が見つかりません。")},
         40,
         Language::japanese,
         "ファイル|  " + stage + " が見|  つかりません。|"},
        {"a path longer than a line has lines of its own, broken at its separators",
         {text("フォルダー："),
          path("/home/user/games/our-first-game/sources/stages/world-one/drafts"),
          text("にあります。")},
         40,
         Language::japanese,
         "フォルダー：|  /home/user/games/our-first-game/|  sources/stages/world-one/drafts|"
         "  にあります。|"},
        {"ambiguous characters take two columns in Japanese (and a last one is not alone)",
         {text("○○○○○○○○○○")},
         10,
         Language::japanese,
         "○○○○○|  ○○|  ○○○|"},
        {"ambiguous characters take one column in English",
         {text("○○○○○○○○○○")},
         10,
         Language::english,
         "○○○○○○○○○○|"},
        {"a break before a space drops the space, not the mark that the space holds to",
         {text("あいうえお %）かき")},
         12,
         Language::japanese,
         "あいうえお|  %）かき|"},
        {"no line holds one character alone: the two before it come along",
         {text("あいうえおかきくけこさし")},
         12,
         Language::japanese,
         "あいうえおか|  きくけ|  こさし|"},
        {"... nor one character and the marks that hold to it",
         {text("あいうえおかきくけこさす。")},
         12,
         Language::japanese,
         "あいうえおか|  きくけ|  こさす。|"},
        {"a name of the user interface in ［］ stays whole",
         {text("あいうえおか［すべて展開］を選び")},
         16,
         Language::japanese,
         "あいうえおか|  ［すべて展開］|  を選び|"},
        {"a space inside an opening bracket holds to it",
         {text("あいうえおかき「 - コピー」")},
         16,
         Language::japanese,
         "あいうえおかき|  「 - コピー」|"},
        {"a part of a name in 「」 stays whole with its brackets",
         {text("あいうえおかき「"), name(" - コピー"), text("」が付いています")},
         16,
         Language::japanese,
         "あいうえおかき|  「 - コピー」|  が付いています|"},
        {"a line's leading spaces indent it and its continuations",
         {text("  あいうえおかきくけ")},
         12,
         Language::japanese,
         "  あいうえお|    かきくけ|"},
        {"a break drops the spaces that end a line, down to a first line's own indent",
         {text("a bcdef")},
         6,
         Language::english,
         "a|  bcdef|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> lines = wrap(c.line, c.width, 0, 2, c.language);
        EXPECT_EQ(joined(lines), c.expected);
    }
}

// A message on consoles of 40, 80 and 120 columns: every line within the width less one,
// continuations indented, no file name broken, no line begun by a closing mark.
TEST(LineWrap, MessagesFitConsolesOfEveryWidth) {
    const Message message = msg::palette_too_small(
        FileName{display_name(base_stage_file)}, 56, Detail{msg::palette_slots_needed(272, 216)},
        Lines{{msg::palette_world_slots(1, 154, 160), msg::palette_world_slots(2, 8, 8)}});
    const std::string stage = display_name(base_stage_file);
    for (const Language language : {Language::japanese, Language::english}) {
        for (const std::size_t width : {40u, 80u, 120u}) {
            SCOPED_TRACE(std::to_string(width) + " columns");
            const std::vector<std::string> lines = console_lines(message, width, language);
            ASSERT_GE(lines.size(), 4u);
            bool named = false;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const std::string& line = lines[i];
                EXPECT_LE(columns_of(line, language), width - 1) << line;
                if (i > 0) {
                    EXPECT_EQ(line.substr(0, 2), "  ") << line;
                }
                named = named || line.find(stage) != std::string::npos;
                const std::string start = line.substr(line.find_first_not_of(' '), 3);
                EXPECT_NE(start, "。") << line;
                EXPECT_NE(start, "、") << line;
            }
            EXPECT_TRUE(named) << "the file name was broken";
        }
    }
}
