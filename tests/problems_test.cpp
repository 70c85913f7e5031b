// Problems as the user reads them: whole lines in both languages for representative kinds.
#include "program/problems.hpp"

#include <gtest/gtest.h>

#include <string>

#include "program/file_names.hpp"
#include "tests/process.hpp"

using namespace program;
using formats::FormatError;
using formats::FormatFault;
using formats::ListKind;
using formats::Reading;
using table::TableFault;
using table::TableProblem;
using testsupport::utf8;

namespace {

const std::string csv = utf8(system_table_file);
const std::string stage = utf8(base_stage_file);

struct Lines {
    std::string japanese;
    std::string english;
};

void expect_lines(const Message& m, const Lines& expected) {
    EXPECT_EQ(render(m, Language::japanese), expected.japanese);
    EXPECT_EQ(render(m, Language::english), expected.english);
}

TableProblem cell_problem(TableFault fault, std::size_t line, std::size_t column,
                          std::string cell = {}, std::int64_t value = 0) {
    return TableProblem{fault, line, column, std::move(cell), value, 0, 0};
}

}  // namespace

TEST(Problems, TableCellsByRowColumnLetterAndMeaning) {
    struct Case {
        const char* what;
        TableProblem problem;
        Lines lines;
    };
    const std::string nashi = "\x82\xC8\x82\xB5";  // なし in Shift-JIS
    std::string sixty_a;
    for (int i = 0; i < 60; ++i) sixty_a += "\x82\xA0";  // あ
    std::string forty_a;
    for (int i = 0; i < 40; ++i) forty_a += "あ";
    TableProblem accented = cell_problem(TableFault::not_code_page_932, 7, 2);
    accented.character = U'\u00E9';
    const Case cases[] = {
        {"a number that is not one",
         cell_problem(TableFault::not_a_number, 5, 3, nashi),
         {csv + " 5行目・C列（番号）：『なし』は整数ではありません。数字で入力してください。",
          csv + ", row 5, column C (number): \"なし\" is not a whole number; enter digits."}},
        {"a name too long",
         cell_problem(TableFault::name_too_long, 3, 2, {}, 120),
         {csv +
              " 3行目・B列（名前）：名前が長すぎます（120バイト）。99バイト（全角なら49文字）までに"
              "してください。",
          csv + ", row 3, column B (name): the name is too long (120 bytes); use at most 99 bytes "
                "(49 full-width characters)."}},
        {"a value's cell, shown to 40 characters",
         cell_problem(TableFault::not_a_number, 12, 6, sixty_a),
         {csv + " 12行目・F列（値3）：『" + forty_a +
              "…』は整数ではありません。数字で入力してください。",
          csv + ", row 12, column F (value 3): \"" + forty_a +
              "…\" is not a whole number; enter digits."}},
        {"a cell beyond the ninth column",
         cell_problem(TableFault::too_many_cells, 9, 27, "x"),
         {csv + " 9行目・AA列：1行はA～I列の9列（ワールド、名前、番号、値1～6）です。このセル（『x"
                "』）は"
                "空にしてください。",
          csv + ", row 9, column AA: a row has nine cells, A to I (world, name, number, values 1 "
                "to 6); empty this one: \"x\"."}},
        {"a character that Shift-JIS lacks",
         accented,
         {csv + " 7行目・B列（名前）：『é』（U+00E9）はステージで使えない文字です（Shift-JIS "
                "にありません）。ほかの文字に置き換えてください。",
          csv + ", row 7, column B (name): \"é\" (U+00E9) cannot be used in the stage (it has "
                "no Shift-JIS form); replace it."}},
        {"a fault of the whole row",
         cell_problem(TableFault::header_is_a_row, 1, 0),
         {csv +
              " 1行目：最初の行が見出しではなく、ステージの行になっています。最初の行は見出しの行"
              "（ワールド、名前、番号、…）にしてください。見出しの行を消してしまった場合は、先頭に1"
              "行挿入して見出しを入れてください。",
          csv + ", row 1: the first line is a stage row, but it must be the header (world, name, "
                "number, ...); if the header was deleted, insert one."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expect_lines(table_problem(c.problem, system_table_file), c.lines);
    }
}

TEST(Problems, DamagedFilesInPlainWordsThenThePlace) {
    FormatError count(FormatFault::count_too_large, Reading::int32, 1302, 13297, 197999947,
                      ListKind::flow);
    count.add_step(ListKind::palette_character, 1);
    expect_lines(
        format_problem(count, base_stage_file, FileKind::stage, std::nullopt),
        {stage + " は壊れているか、ステージファイル（.stg4_1010）ではありません。保存し直すか、"
                 "コピーし直してください。（場所：パレットのキャラクター1、先頭から1302バイトの"
                 "位置。フローの数が197999947になっていますが、残りの13297バイトには収まりま"
                 "せん）",
         stage + " is damaged, or it is not a stage file (.stg4_1010); save it or copy it "
                 "again. (at palette character 1, byte 1302: a flow count of 197999947 "
                 "cannot fit in the 13297 bytes left)"});

    FormatError cut(FormatFault::end_of_data, Reading::block, 436, 111);
    cut.add_step(ListKind::command, 3);
    cut.add_step(ListKind::flow, 12);
    cut.add_step(ListKind::palette_character, 40);
    expect_lines(
        format_problem(cut, base_stage_file, FileKind::stage, std::nullopt),
        {stage + " は途中で切れています。ステージファイル（.stg4_1010）として読み終える前に、"
                 "ファイルが終わっています。保存し直すか、コピーし直してください。（場所：パレット"
                 "のキャラクター40・フロー12・コマンド3、先頭から436バイトの位置。バイト列を読も"
                 "うとしたところ、データの残りが111バイトでした）",
         stage + " is cut short (it ends before the end of a stage file (.stg4_1010)); "
                 "save it or copy it again. (at palette character 40, flow 12, command 3, "
                 "byte 436: unexpected end of data reading a block of bytes, 111 bytes "
                 "left)"});

    // A character file saved under the stage's name.
    FormatError top(FormatFault::text_count_too_large, Reading::text, 2, 100, 861700951);
    const Message other =
        format_problem(top, base_stage_file, FileKind::stage, FileKind::character);
    expect_lines(
        other,
        {stage + " はステージファイル（.stg4_1010）ではなく、キャラクターファイル（.cha）のよう"
                 "です。ファイルの名前を確かめてください。（場所：先頭から2バイトの位置。文字列の"
                 "長さが861700951になっていますが、残りの100バイトを超えています）",
         stage + " is not a stage file (.stg4_1010); it looks like a character file "
                 "(.cha). Check the file names. (at byte 2: a text count of 861700951 "
                 "exceeds the 100 bytes left)"});
}

TEST(Problems, AMissingInputNamesTheFolderAndItsNearMisses) {
    testsupport::TempFolder folder;
    const std::string where = display_path(folder.path());
    const Lookup none{std::filesystem::path(system_table_file), {}};
    expect_lines(
        input_problem({platform::FileFault::Kind::missing}, system_table_file, none, folder.path()),
        {csv + " がありません（探したフォルダー：" + where + "）。",
         csv + " is missing (looked for in " + where + ")"});
    const std::u8string near = u8"翠ルーン聖堂システム.csv.txt";
    const Lookup one{
        none.name,
        {{std::filesystem::path(near), {{NameDifference::Kind::extra_extension, u8".txt"}}}}};
    expect_lines(
        input_problem({platform::FileFault::Kind::missing}, system_table_file, one, folder.path()),
        {csv + " が見つかりません。似た名前のファイル " + utf8(near) +
             " では、名前の最後に余分な拡張子「.txt」が付いています（エクスプローラーの［表示］で"
             "［ファイル名拡張子］をオンにすると確かめられます）。名前を " +
             csv + " に変更してください（フォルダー：" + where + "）。",
         csv + " is missing, but there is " + utf8(near) +
             ": the name ends in an extra extension \".txt\" (turn on File name extensions under "
             "View in Explorer to see it); rename it to " +
             csv + " (in " + where + ")"});
}
