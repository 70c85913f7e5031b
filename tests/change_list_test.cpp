// The change list as the user reads it: whole lines in both languages.
#include "program/change_list.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/generator_fixture.hpp"

using namespace program;
using generator::Change;
using generator::Changes;
using generator::Comparison;
using Kind = Change::Kind;

namespace {

// Names as the system table holds them (code page 932), each with a byte 0x5C.
const std::string soda = "\x83\x5C\x81\x5B\x83\x5F\x82\xCC\x93\x87";  // ソーダの島
const std::string omote = "\x95\x5C\x82\xCC\x90\xA2\x8A\x45";         // 表の世界

struct RenderedLines {
    std::vector<std::string> japanese;
    std::vector<std::string> english;
};

RenderedLines rendered(const std::vector<Message>& messages) {
    RenderedLines lines;
    for (const Message& m : messages) {
        lines.japanese.push_back(render(m, Language::japanese));
        lines.english.push_back(render(m, Language::english));
    }
    return lines;
}

void expect_lines(const std::vector<Message>& messages, const RenderedLines& expected) {
    const RenderedLines lines = rendered(messages);
    EXPECT_EQ(lines.japanese, expected.japanese);
    EXPECT_EQ(lines.english, expected.english);
}

// The changes of a comparison made, and whether the outputs differ elsewhere.
Comparison compared(Changes changes, bool elsewhere) {
    return {.changes = std::move(changes), .differs_elsewhere = elsewhere};
}

// `count` rows added to world 1, named by their place.
Changes added_rows(std::size_t count) {
    Changes changes;
    for (std::size_t p = 0; p < count; ++p)
        changes.push_back({.kind = Kind::added, .world = 0, .place = p, .name = std::to_string(p)});
    return changes;
}

}  // namespace

TEST(ChangeList, EachKindOfChangeInBothLanguages) {
    struct Case {
        Change change;
        std::string japanese;
        std::string english;
    };
    const Case cases[] = {
        {{.kind = Kind::added, .world = 2, .place = 4, .name = soda},
         "ワールド3：「ソーダの島」を追加しました",
         "world 3: added \"ソーダの島\""},
        {{.kind = Kind::removed, .world = 0, .place = 1, .name = soda},
         "ワールド1：「ソーダの島」を削除しました",
         "world 1: removed \"ソーダの島\""},
        {{.kind = Kind::renamed, .world = 9, .place = 0, .name = omote, .old_name = soda},
         "ワールド10：「ソーダの島」の名前を「表の世界」に変更しました",
         "world 10: renamed \"ソーダの島\" to \"表の世界\""},
        {{.kind = Kind::renumbered,
          .world = 1,
          .place = 2,
          .name = soda,
          .old_value = 12,
          .new_value = -3},
         "ワールド2：「ソーダの島」の番号を12から-3に変更しました",
         "world 2: changed the number of \"ソーダの島\" from 12 to -3"},
        {{.kind = Kind::values_changed,
          .world = 1,
          .place = 2,
          .name = soda,
          .old_value = 21,
          .new_value = 2147483647},
         "ワールド2：「ソーダの島」の値1～値6の合計が21から2,147,483,647に変わりました",
         "world 2: the sum of values 1 to 6 of \"ソーダの島\" changed from 21 to 2,147,483,647"},
        {{.kind = Kind::moved,
          .world = 3,
          .place = 0,
          .name = soda,
          .from_world = 0,
          .from_place = 5},
         "ワールド4：「ソーダの島」をワールド1から移しました",
         "world 4: moved \"ソーダの島\" here from world 1"},
        {{.kind = Kind::moved,
          .world = 3,
          .place = 0,
          .name = soda,
          .from_world = 3,
          .from_place = 2},
         "ワールド4：「ソーダの島」を3番目から1番目に移しました",
         "world 4: moved \"ソーダの島\" from place 3 to place 1"},
        {{.kind = Kind::renamed,
          .world = 9,
          .place = 3,
          .name = omote,
          .old_name = soda,
          .from_world = 2,
          .from_place = 0,
          .moved = true},
         "ワールド10：「ソーダの島」の名前を「表の世界」に変更し、ワールド3から移しました",
         "world 10: renamed \"ソーダの島\" to \"表の世界\" and moved it here from world 3"},
        {{.kind = Kind::renamed,
          .world = 9,
          .place = 3,
          .name = omote,
          .old_name = soda,
          .from_world = 9,
          .from_place = 0,
          .moved = true},
         "ワールド10：「ソーダの島」の名前を「表の世界」に変更し、1番目から4番目に移しました",
         "world 10: renamed \"ソーダの島\" to \"表の世界\" and moved it from place 1 to place 4"},
        {{.kind = Kind::renumbered,
          .world = 1,
          .place = 0,
          .name = soda,
          .old_value = 12,
          .new_value = 13,
          .from_world = 0,
          .from_place = 6,
          .moved = true},
         "ワールド2：「ソーダの島」の番号を12から13に変更し、ワールド1から移しました",
         "world 2: changed the number of \"ソーダの島\" from 12 to 13 and moved it here from world "
         "1"},
        {{.kind = Kind::renumbered,
          .world = 1,
          .place = 0,
          .name = soda,
          .old_value = 12,
          .new_value = 13,
          .from_world = 1,
          .from_place = 6,
          .moved = true},
         "ワールド2：「ソーダの島」の番号を12から13に変更し、7番目から1番目に移しました",
         "world 2: changed the number of \"ソーダの島\" from 12 to 13 and moved it from place 7 "
         "to place 1"},
        {{.kind = Kind::slots_moved, .world = 4, .old_value = 72, .new_value = 64, .last_world = 4},
         "ワールド5：前のワールドのステージ数が変わったため、先頭のスロットが72から64に移りました",
         "world 5: its first slot moved from 72 to 64, as an earlier world grew or shrank"},
        {{.kind = Kind::slots_moved, .world = 3, .old_value = 64, .new_value = 72, .last_world = 9},
         "ワールド4～10：前のワールドのステージ数が変わったため、先頭のスロットの番号がそれぞれ8"
         "ずつ増えました",
         "worlds 4 to 10: each first slot's number rose by 8, as an earlier world grew or shrank"},
        {{.kind = Kind::slots_moved, .world = 1, .old_value = 48, .new_value = 32, .last_world = 2},
         "ワールド2～3：前のワールドのステージ数が変わったため、先頭のスロットの番号がそれぞれ16ず"
         "つ減りました",
         "worlds 2 to 3: each first slot's number fell by 16, as an earlier world grew or shrank"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english);
        expect_lines({change_line(c.change)}, {{c.japanese}, {c.english}});
    }
}

TEST(ChangeList, AtMostFifteenChangesThenHowManyMoreUnlessEveryOneIsAsked) {
    struct Case {
        std::size_t changes;
        bool verbose;
        std::size_t lines;  // of changes
        std::string more_japanese, more_english;
    };
    const Case cases[] = {
        {15, false, 15, "", ""},
        {16, false, 15, "ほか1件", "and 1 more"},
        {40, false, 15, "ほか25件", "and 25 more"},
        {40, true, 40, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.changes << (c.verbose ? " verbose" : ""));
        RenderedLines expected;
        for (std::size_t p = 0; p < c.lines; ++p) {
            expected.japanese.push_back("ワールド1：「" + std::to_string(p) + "」を追加しました");
            expected.english.push_back("world 1: added \"" + std::to_string(p) + "\"");
        }
        if (!c.more_japanese.empty()) {
            expected.japanese.push_back(c.more_japanese);
            expected.english.push_back(c.more_english);
        }
        expect_lines(change_lines(compared(added_rows(c.changes), false), c.verbose), expected);
    }
}

TEST(ChangeList, TheOtherDifferencesComeLastAndNoChangeIsSaidOnlyOfNone) {
    // The summary just before names the backup: these lines do not name it again.
    const std::string elsewhere_japanese =
        "ほかにも違いがあります（ステージエディターでの編集、テンプレートや生成用ステージの変更な"
        "ど）。その内容も前回の生成結果に残しました。";
    const std::string elsewhere_english =
        "the outputs differ elsewhere too (edits in the stage editor, a changed template or base "
        "stage); the previous output keeps them too";
    expect_lines(change_lines(compared({}, false), false),
                 {{"ゲームの内容に変更はありません。"}, {"no change to the game"}});
    expect_lines(change_lines(compared({}, true), false),
                 {{elsewhere_japanese}, {elsewhere_english}});
    expect_lines(
        change_lines(compared(added_rows(2), true), false),
        {{"ワールド1：「0」を追加しました", "ワールド1：「1」を追加しました", elsewhere_japanese},
         {"world 1: added \"0\"", "world 1: added \"1\"", elsewhere_english}});
    const std::vector<Message> many = change_lines(compared(added_rows(16), true), false);
    ASSERT_EQ(many.size(), 17u);
    expect_lines({many[15], many[16]},
                 {{"ほか1件", elsewhere_japanese}, {"and 1 more", elsewhere_english}});
    expect_lines(
        change_lines({.outcome = Comparison::Outcome::not_generated}, true),
        {{"前回の生成結果と比べられませんでした（このプログラムで作ったステージではないよう"
          "です）。"},
         {"the previous output could not be compared (it does not look like a stage "
          "this program made)"}});
    expect_lines(
        change_lines({.outcome = Comparison::Outcome::beyond_bounds}, true),
        {{"前回の生成結果と比べられませんでした（変更が多すぎるか、メモリが足りません）。"},
         {"the previous output could not be compared (too many changes, or not enough "
          "memory)"}});
}

// The lines of two layouts compared: grouped by world, a world's slots first, then in the order
// of the places.
TEST(ChangeList, ChangesOfTwoLayoutsWorldByWorld) {
    generator::Layout old, now;
    old.worlds[0] = {{"a", 1, 6, 32}, {soda, 2, 7, 33}, {"c", 3, 8, 34}};
    old.worlds[1] = {{"d", 4, 9, 40}, {"f", 6, 11, 41}};
    old.worlds[2] = {{"e", 5, 10, 48}};
    now.worlds[0] = {{"a", 1, 6, 32}, {"c", 3, 80, 33}};
    now.worlds[1] = {{"x", 9, 14, 40}, {"d", 4, 9, 41}};
    now.worlds[2] = {{"e", 5, 10, 56}, {soda, 2, 7, 57}};
    expect_lines(
        change_lines(compared(generator::compare_layouts(old, now).value(), false), false),
        {{"ワールド1：「c」の値1～値6の合計が8から80に変わりました",
          "ワールド2：「x」を追加しました", "ワールド2：「f」を削除しました",
          "ワールド3：前のワールドのステージ数が変わったため、先頭のスロットが48から56に移"
          "りました",
          "ワールド3：「ソーダの島」をワールド1から移しました"},
         {"world 1: the sum of values 1 to 6 of \"c\" changed from 8 to 80", "world 2: added \"x\"",
          "world 2: removed \"f\"",
          "world 3: its first slot moved from 48 to 56, as an earlier world grew or shrank",
          "world 3: moved \"ソーダの島\" here from world 1"}});
}
