// Problems as the user reads them: whole lines in both languages for representative kinds.
#include "program/problems.hpp"

#include <gtest/gtest.h>

#include <cerrno>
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
namespace fs = std::filesystem;

namespace {

const std::string csv = utf8(system_table_file);
const std::string stage = utf8(base_stage_file);

struct Texts {
    std::string japanese;
    std::string english;
};

void expect_lines(const Message& m, const Texts& expected) {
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
        Texts lines;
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
         {csv +
              " 5行目・C列（番号）：「なし」は整数ではありません。数字だけで入力してください（例："
              "120、-5）。",
          csv + ", row 5, column C (number): \"なし\" is not a whole number; enter digits only "
                "(for example 120 or -5)."}},
        {"a name too long",
         cell_problem(TableFault::name_too_long, 3, 2, {}, 120),
         {csv +
              " 3行目・B列（名前）：名前が長すぎます（120バイト）。全角なら49文字、半角なら99文字ま"
              "でにしてください。",
          csv + ", row 3, column B (name): the name is too long (120 bytes); use at most 49 "
                "full-width or 99 half-width characters."}},
        {"a value's cell, shown to 40 characters",
         cell_problem(TableFault::not_a_number, 12, 6, sixty_a),
         {csv + " 12行目・F列（値3）：「" + forty_a +
              "…」は整数ではありません。数字だけで入力してください（例：120、-5）。",
          csv + ", row 12, column F (value 3): \"" + forty_a +
              "…\" is not a whole number; enter digits only (for example 120 or -5)."}},
        {"a cell beyond the ninth column",
         cell_problem(TableFault::too_many_cells, 9, 27, "x"),
         {csv + " 9行目・AA列：使えるのはA～I列（ワールド、名前、番号、値1～値6）だけです。このセ"
                "ル（「x」）の内容を消してください。",
          csv + ", row 9, column AA: only columns A to I are used (world, name, number, values "
                "1 to 6); clear this cell (\"x\")."}},
        {"a character that Shift-JIS lacks",
         accented,
         {csv + " 7行目・B列（名前）：「é」（U+00E9）はステージで使えません（Shift-JIS にない文字"
                "です）。ほかの文字に置き換えてください。",
          csv + ", row 7, column B (name): \"é\" (U+00E9) cannot be used in the stage (it has "
                "no Shift-JIS form); replace it."}},
        {"a fault of the whole row",
         cell_problem(TableFault::header_is_a_row, 1, 0),
         {csv +
              " 1行目：最初の行が見出しではなく、ステージのデータになっています。見出しを消した場合"
              "は、表の先頭に1行挿入して見出し（ワールド、名前、番号…）を入力してください。",
          csv + ", row 1: the first line is a stage row, not the header; if the header was "
                "deleted, insert a line at the top of the table and type the header (world, name, "
                "number, ...)."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expect_lines(table_problem(c.problem, system_table_file), c.lines);
    }
    // Columns by their letters, as a spreadsheet names them past Z.
    const std::pair<std::size_t, std::string> columns[] = {
        {26, "Z"}, {27, "AA"}, {52, "AZ"}, {53, "BA"}, {702, "ZZ"}, {703, "AAA"}};
    for (const auto& [column, letters] : columns) {
        const std::string line = render(
            table_problem(cell_problem(TableFault::too_many_cells, 9, column, "x"),
                          system_table_file),
            Language::english);
        EXPECT_NE(line.find(", row 9, column " + letters + ":"), std::string::npos) << line;
    }
}

TEST(Problems, DamagedFilesInPlainWordsThenThePlace) {
    FormatError count(FormatFault::count_too_large, Reading::int32, 1302, 13297, 197999947,
                      ListKind::flow);
    count.add_step(ListKind::palette_character, 1);
    expect_lines(
        format_problem(count, base_stage_file, FileKind::stage, std::nullopt),
        {stage + " は壊れているか、ステージファイル（.stg4_1010）ではありません。保存し直すか、"
                 "コピーし直してください。\n"
                 "  詳細：パレットのキャラクター1、先頭から1,302バイトの位置で、フローの数が"
                 "197,999,947になっていますが、残りの13,297バイトには収まりません",
         stage + " is damaged, or it is not a stage file (.stg4_1010); save it or copy it "
                 "again\n"
                 "  details: palette character 1, at byte 1,302, a flow count of 197,999,947 "
                 "cannot fit in the 13,297 bytes left"});

    FormatError cut(FormatFault::end_of_data, Reading::block, 436, 111);
    cut.add_step(ListKind::command, 3);
    cut.add_step(ListKind::flow, 12);
    cut.add_step(ListKind::palette_character, 40);
    expect_lines(
        format_problem(cut, base_stage_file, FileKind::stage, std::nullopt),
        {stage +
             " のデータが途中で終わっています（ステージファイル（.stg4_1010）として最後まで"
             "読み取れません）。保存し直すか、コピーし直してください。\n"
             "  詳細：パレットのキャラクター40・フロー12・コマンド3、先頭から436バイトの位置で、"
             "バイト列を読もうとしたところ、データの残りが111バイトでした",
         stage + " ends too soon (it cannot be read to the end as a stage file (.stg4_1010)); "
                 "save it or copy it again\n"
                 "  details: palette character 40, flow 12, command 3, at byte 436, unexpected "
                 "end of data reading a block of bytes, 111 bytes left"});

    // An empty file.
    expect_lines(format_problem(FormatError(FormatFault::end_of_data, Reading::int32, 0, 0),
                                default_template_file, FileKind::character, std::nullopt),
                 {utf8(default_template_file) + " は空です（0バイト）。正しいファイルを置いてくだ"
                                                "さい。",
                  utf8(default_template_file) + " is empty (0 bytes); put the right file there"});

    // A character file saved under the stage's name.
    FormatError top(FormatFault::text_count_too_large, Reading::text, 2, 100, 861700951);
    const Message other =
        format_problem(top, base_stage_file, FileKind::stage, FileKind::character);
    expect_lines(
        other,
        {stage + " はステージファイル（.stg4_1010）ではなく、キャラクターファイル（.cha）のよう"
                 "です。別のファイルをこの名前で保存していないか確認してください。\n"
                 "  詳細：先頭から2バイトの位置で、文字列の長さが861,700,951になっていますが、残り"
                 "の100バイトを超えています",
         stage + " is not a stage file (.stg4_1010); it looks like a character file "
                 "(.cha). Check that no other file was saved under this name\n"
                 "  details: at byte 2, a text count of 861,700,951 exceeds the 100 bytes left"});
}

TEST(Problems, AMissingInputNamesTheFolderAndItsNearMisses) {
    testsupport::TempFolder folder;
    const std::string where = display_path(folder.path());
    const Lookup none{std::filesystem::path(system_table_file), {}};
    expect_lines(
        input_problem({platform::FileFault::Kind::missing}, system_table_file, none, folder.path()),
        {csv + " が見つかりません（探したフォルダー：" + where + "）。",
         csv + " is missing (looked for in " + where + ")"});
    const std::u8string near = u8"翠ルーン聖堂システム.csv.txt";
    const Lookup one{
        none.name,
        {{std::filesystem::path(near), {{NameDifference::Kind::extra_extension, u8".txt"}}}}};
    expect_lines(
        input_problem({platform::FileFault::Kind::missing}, system_table_file, one, folder.path()),
        {csv + " が見つかりません。似た名前のファイル " + utf8(near) +
             " があります（名前の最後に余分な拡張子「.txt」が付いています。エクスプローラーの［表"
             "示］で［ファイル名拡張子］をオンにすると確認できます）。名前を " +
             csv + " に変更してください（フォルダー：" + where + "）。",
         csv + " is missing, but there is " + utf8(near) +
             ": the name ends in an extra extension \".txt\" (turn on File name extensions under "
             "View in Explorer to see it); rename it to " +
             csv + " (in " + where + ")"});
}

// Each slip a user makes has a message of its own, with the values that tell what is wrong; in
// both languages it is one line with every placeholder filled, and it never draws a character
// that a console may show as a box. The whole lines of some stand for the shape of all.
TEST(Problems, EachSlipHasItsOwnMessage) {
    const testsupport::TempFolder temp;
    const fs::path& folder_path = temp.path();
    const std::string where = display_path(folder_path);
    const Path folder{where};
    const FileName table{csv};
    const FileName stage_name{stage};
    const auto at_cell = [&](std::size_t row, const char* letter, Message meaning, Message what) {
        return msg::table_cell(table, row, Text{letter}, std::move(meaning), std::move(what));
    };
    const auto character = [](char32_t c) {
        TableProblem p = cell_problem(TableFault::not_code_page_932, 3, 2);
        p.character = c;
        return p;
    };
    const auto currency = [](std::string cell, char32_t sign) {
        TableProblem p = cell_problem(TableFault::currency_sign, 6, 5, std::move(cell));
        p.character = sign;
        return p;
    };
    using Kind = NameDifference::Kind;
    const auto missing = [&](std::u8string_view input, std::vector<NearMiss> near) {
        return input_problem({platform::FileFault::Kind::missing}, input,
                             Lookup{std::filesystem::path(input), std::move(near)}, folder_path);
    };
    const auto near = [](std::u8string_view name, std::vector<NameDifference> differences) {
        return NearMiss{std::filesystem::path(name), std::move(differences)};
    };
    const FileName flow{utf8(next_page_file)};
    const FileName copied{utf8(u8"進行_次のページへ - コピー.flw")};
    generator::ShapeProblem few_flows;
    few_flows.kind = generator::ShapeProblem::Kind::too_few_flows;
    few_flows.input = generator::Input::stage_template;
    few_flows.actual = 2;
    few_flows.needed = 16;

    struct Case {
        const char* what;
        Message actual;
        Message expected;
        std::optional<Texts> lines;
    };
    const Case cases[] = {
        {"a table saved tab-separated",
         table_problem(cell_problem(TableFault::tab_separated, 0, 0), system_table_file),
         msg::table_tab_separated(table),
         Texts{
             csv +
                 " はタブ区切りで保存されています。表計算ソフトの［名前を付けて保存］で、［ファイル"
                 "の種類］に［CSV (コンマ区切り) (*.csv)］を選んで保存し直してください。",
             csv + " is saved tab-separated; save it again as \"CSV (Comma delimited) "
                   "(*.csv)\"."}},
        {"a line break in a cell",
         table_problem(cell_problem(TableFault::line_break_in_cell, 4, 2), system_table_file),
         at_cell(4, "B", msg::column_name(), msg::table_line_break_in_cell()),
         Texts{csv +
                   " 4行目・B列（名前）：セルの中で改行されているようです（Alt+Enter）。セル内の改"
                   "行は使えないので、改行を削除してください。",
               csv + ", row 4, column B (name): the cell seems to hold a line break (Alt+Enter); a "
                     "cell cannot hold one, so remove it."}},
        {"a quote never closed",
         table_problem(cell_problem(TableFault::quote_not_closed, 4, 2), system_table_file),
         at_cell(4, "B", msg::column_name(), msg::table_quote_not_closed()), std::nullopt},
        {"a decimal",
         table_problem(cell_problem(TableFault::decimal_number, 5, 4, "1.5"), system_table_file),
         at_cell(5, "D", msg::column_value(1), msg::table_decimal_number(CellText{"1.5"})),
         Texts{csv + " 5行目・D列（値1）：「1.5」は小数です。小数は使えないので、整数で入力してくだ"
                     "さい。",
               csv + ", row 5, column D (value 1): \"1.5\" is a decimal number; decimals cannot "
                     "be used, so enter a whole number."}},
        {"a yen sign, 0x5C in Shift-JIS",
         table_problem(currency("\\1,000", U'\u00A5'), system_table_file),
         at_cell(6, "E", msg::column_value(2),
                 msg::table_formatted_number(CellText{"¥1,000"}, msg::format_currency(Text{"¥"}))),
         Texts{csv +
                   " 6行目・E列（値2）：「¥1,000」には表計算ソフトの書式（通貨記号 ¥）が残っていま"
                   "す。セルの書式を［標準］にして、整数を入力し直してください。",
               csv + ", row 6, column E (value 2): \"¥1,000\" still holds spreadsheet formatting "
                     "(the currency sign ¥); set the cell's format to General and enter the whole "
                     "number again."}},
        {"a full-width yen sign",
         table_problem(currency("\x81\x8F\x35", U'\uFFE5'), system_table_file),
         at_cell(6, "E", msg::column_value(2),
                 msg::table_formatted_number(CellText{"￥5"}, msg::format_currency(Text{"￥"}))),
         std::nullopt},
        {"a dollar sign", table_problem(currency("$5", U'$'), system_table_file),
         at_cell(6, "E", msg::column_value(2),
                 msg::table_formatted_number(CellText{"$5"}, msg::format_currency(Text{"$"}))),
         std::nullopt},
        {"a percent sign",
         table_problem(cell_problem(TableFault::percent_sign, 7, 3, "50%"), system_table_file),
         at_cell(7, "C", msg::column_number(),
                 msg::table_formatted_number(CellText{"50%"}, msg::format_percent())),
         std::nullopt},
        {"an exponent",
         table_problem(cell_problem(TableFault::exponent, 8, 9, "1.5E+10"), system_table_file),
         at_cell(8, "I", msg::column_value(6),
                 msg::table_formatted_number(CellText{"1.5E+10"}, msg::format_exponent())),
         Texts{
             csv + " 8行目・I列（値6）：「1.5E+10」には表計算ソフトの書式（指数表記）が残っています"
                   "。セルの書式を［標準］にして、整数を入力し直してください。",
             csv + ", row 8, column I (value 6): \"1.5E+10\" still holds spreadsheet "
                   "formatting (exponent notation); set the cell's format to General and enter "
                   "the whole number again."}},
        {"an emoji", table_problem(character(U'\U0001F600'), system_table_file),
         at_cell(3, "B", msg::column_name(),
                 msg::table_not_code_page_932(msg::character_emoji(Text{"1F600"}))),
         Texts{
             csv + " 3行目・B列（名前）：絵文字（U+1F600）はステージで使えません（Shift-JIS にない"
                   "文字です）。ほかの文字に置き換えてください。",
             csv + ", row 3, column B (name): an emoji (U+1F600) cannot be used in the stage (it "
                   "has no Shift-JIS form); replace it."}},
        {"an emoji's variation selector", table_problem(character(U'\uFE0F'), system_table_file),
         at_cell(3, "B", msg::column_name(),
                 msg::table_not_code_page_932(msg::character_emoji(Text{"FE0F"}))),
         std::nullopt},
        {"an emoji of the BMP", table_problem(character(U'\u26BD'), system_table_file),
         at_cell(3, "B", msg::column_name(),
                 msg::table_not_code_page_932(msg::character_emoji(Text{"26BD"}))),
         std::nullopt},
        {"a kanji beyond the BMP", table_problem(character(U'\U00020BB7'), system_table_file),
         at_cell(3, "B", msg::column_name(),
                 msg::table_not_code_page_932(msg::character_undrawn(Text{"20BB7"}))),
         Texts{
             csv +
                 " 3行目・B列（名前）：文字（U+20BB7）はステージで使えません（Shift-JIS にない文字"
                 "です）。ほかの文字に置き換えてください。",
             csv + ", row 3, column B (name): a character (U+20BB7) cannot be used in the stage "
                   "(it has no Shift-JIS form); replace it."}},
        {"a zero-width space", table_problem(character(U'\u200B'), system_table_file),
         at_cell(3, "B", msg::column_name(),
                 msg::table_not_code_page_932(msg::character_undrawn(Text{"200B"}))),
         std::nullopt},
        {"a combining mark", table_problem(character(U'\u0301'), system_table_file),
         at_cell(3, "B", msg::column_name(),
                 msg::table_not_code_page_932(msg::character_undrawn(Text{"0301"}))),
         std::nullopt},
        {"a character a console draws", table_problem(character(U'\u2764'), system_table_file),
         at_cell(3, "B", msg::column_name(),
                 msg::table_not_code_page_932(msg::character_drawn(CellText{"❤"}, Text{"2764"}))),
         std::nullopt},
        {"full-width brackets",
         missing(base_stage_file,
                 {near(u8"翠ルーン聖堂-1（生成用）.stg4_1010", {{Kind::full_width_brackets, {}}})}),
         msg::input_near_miss(stage_name, FileName{utf8(u8"翠ルーン聖堂-1（生成用）.stg4_1010")},
                              msg::name_full_width_brackets(), folder),
         Texts{stage +
                   " が見つかりません。似た名前のファイル 翠ルーン聖堂-1（生成用）.stg4_1010 があ"
                   "ります（「（」「）」が半角ではなく全角になっています）。名前を " +
                   stage + " に変更してください（フォルダー：" + where + "）。",
               stage +
                   " is missing, but there is 翠ルーン聖堂-1（生成用）.stg4_1010: the brackets "
                   "are full-width (they must be half-width); rename it to " +
                   stage + " (in " + where + ")"}},
        {"a full-width underscore",
         missing(next_page_file,
                 {near(u8"進行＿次のページへ.flw", {{Kind::full_width_underscore, {}}})}),
         msg::input_near_miss(flow, FileName{utf8(u8"進行＿次のページへ.flw")},
                              msg::name_full_width_underscore(), folder),
         std::nullopt},
        {"other full-width forms",
         missing(next_page_file,
                 {near(u8"進行_次のページへ．ｆｌｗ", {{Kind::full_width_other, u8"．ｆｌｗ"}})}),
         msg::input_near_miss(flow, FileName{utf8(u8"進行_次のページへ．ｆｌｗ")},
                              msg::name_full_width_other(FileName{"．ｆｌｗ"}), folder),
         std::nullopt},
        {"letter case",
         missing(next_page_file, {near(u8"進行_次のページへ.FLW", {{Kind::letter_case, {}}})}),
         msg::input_near_miss(flow, FileName{utf8(u8"進行_次のページへ.FLW")},
                              msg::name_letter_case(), folder),
         std::nullopt},
        {"a copy",
         missing(next_page_file,
                 {near(u8"進行_次のページへ - コピー.flw", {{Kind::copy_mark, u8" - コピー"}})}),
         msg::input_near_miss(flow, copied, msg::name_copy_mark(FileName{" - コピー"}), folder),
         Texts{utf8(next_page_file) + " が見つかりません。似た名前のファイル " + copied.text +
                   " があります（「 - コピー」が付いています）。名前を " + utf8(next_page_file) +
                   " に変更してください（フォルダー：" + where + "）。",
               utf8(next_page_file) + " is missing, but there is " + copied.text +
                   ": \" - コピー\" was added to the name; rename it to " + utf8(next_page_file) +
                   " (in " + where + ")"}},
        {"a second download",
         missing(system_table_file,
                 {near(u8"翠ルーン聖堂システム (2).csv", {{Kind::copy_mark, u8" (2)"}})}),
         msg::input_near_miss(table, FileName{utf8(u8"翠ルーン聖堂システム (2).csv")},
                              msg::name_copy_mark(FileName{" (2)"}), folder),
         std::nullopt},
        {"a space before the extension",
         missing(system_table_file,
                 {near(u8"翠ルーン聖堂システム .csv", {{Kind::space_before_extension, {}}})}),
         msg::input_near_miss(table, FileName{utf8(u8"翠ルーン聖堂システム .csv")},
                              msg::name_space_before_extension(), folder),
         std::nullopt},
        {"an extra extension",
         missing(system_table_file,
                 {near(u8"翠ルーン聖堂システム.csv.txt", {{Kind::extra_extension, u8".txt"}})}),
         msg::input_near_miss(table, FileName{utf8(u8"翠ルーン聖堂システム.csv.txt")},
                              msg::name_extra_extension(Text{".txt"}), folder),
         std::nullopt},
        {"a table saved as text",
         missing(system_table_file,
                 {near(u8"翠ルーン聖堂システム.txt", {{Kind::text_extension, {}}})}),
         msg::input_near_miss(table, FileName{utf8(u8"翠ルーン聖堂システム.txt")},
                              msg::name_text_extension(), folder),
         std::nullopt},
        {"a table saved as Unicode text",
         missing(system_table_file,
                 {near(u8"翠ルーン聖堂システム.txt", {{Kind::unicode_text, {}}})}),
         msg::input_saved_as_unicode_text(table, FileName{utf8(u8"翠ルーン聖堂システム.txt")},
                                          folder),
         Texts{
             csv +
                 " が見つかりません。翠ルーン聖堂システム.txt は Unicode テキストで保存されていま"
                 "す。表計算ソフトの［名前を付けて保存］で、［ファイルの種類］に［CSV (コンマ区"
                 "切り) (*.csv)］を選んで、" +
                 csv + " として保存し直してください（フォルダー：" + where + "）。",
             csv +
                 " is missing, but there is 翠ルーン聖堂システム.txt, saved as Unicode text; "
                 "save it again as \"CSV (Comma delimited) (*.csv)\" under the name " +
                 csv + " (in " + where + ")"}},
        {"voiced marks apart",
         missing(next_page_file, {near(u8"a.flw", {{Kind::separate_voiced_marks, {}}}),
                                  near(u8"b.flw", {{Kind::separate_voiced_marks, {}}})}),
         msg::input_near_misses(
             flow,
             {msg::near_miss_item(FileName{"a.flw"}, msg::name_separate_voiced_marks()),
              msg::near_miss_item(FileName{"b.flw"}, msg::name_separate_voiced_marks())},
             folder),
         std::nullopt},
        {"several differences of one name",
         missing(next_page_file,
                 {near(u8"進行＿次のページへ - コピー.flw",
                       {{Kind::full_width_underscore, {}}, {Kind::copy_mark, u8" - コピー"}})}),
         msg::input_near_miss(flow, FileName{utf8(u8"進行＿次のページへ - コピー.flw")},
                              msg::name_difference_and(msg::name_full_width_underscore(),
                                                       msg::name_copy_mark(FileName{" - コピー"})),
                              folder),
         Texts{utf8(next_page_file) +
                   " が見つかりません。似た名前のファイル 進行＿次のページへ - コ"
                   "ピー.flw があります（「＿」が半角ではなく全角になっています。「"
                   " - コピー」が付いています）。名前を " +
                   utf8(next_page_file) + " に変更してください（フォルダー：" + where + "）。",
               utf8(next_page_file) +
                   " is missing, but there is 進行＿次のページへ - コピー.flw: "
                   "the underscore is full-width (it must be half-width); \" - "
                   "コピー\" was added to the name; rename it to " +
                   utf8(next_page_file) + " (in " + where + ")"}},
        {"several near misses",
         missing(next_page_file,
                 {near(u8"進行_次のページへ - コピー.flw", {{Kind::copy_mark, u8" - コピー"}}),
                  near(u8"進行_次のページへ.flw.txt", {{Kind::extra_extension, u8".txt"}})}),
         msg::input_near_misses(
             flow,
             {msg::near_miss_item(copied, msg::name_copy_mark(FileName{" - コピー"})),
              msg::near_miss_item(FileName{utf8(u8"進行_次のページへ.flw.txt")},
                                  msg::name_extra_extension(Text{".txt"}))},
             folder),
         std::nullopt},
        {"the downloaded zip dropped onto the program",
         argument_problem({ArgumentProblem::Kind::zip_file, {fs::path("C:/Downloads/p.zip")}},
                          true),
         msg::zip_file_dropped(FileName{"p.zip"}),
         Texts{"p.zip は zip ファイルです（ゲームのフォルダーではありません）。zip を右クリックして"
               "［すべて展開］を選び、展開してから、8つのファイルがあるゲームのフォルダーを "
               "palette-gen.exe にドラッグ＆ドロップしてください。",
               "p.zip is a zip file, not a game's folder; right-click it, choose Extract All, and "
               "drag and drop the game's folder, the one with the eight files, onto "
               "palette-gen.exe"}},
        {"... given on a console",
         argument_problem({ArgumentProblem::Kind::zip_file, {fs::path("p.zip")}}, false),
         msg::zip_file_given(FileName{"p.zip"}),
         Texts{"p.zip は zip ファイルです（ゲームのフォルダーではありません）。zip を展開してから、"
               "8つのファイルがあるゲームのフォルダーを指定してください。",
               "p.zip is a zip file, not a game's folder; extract it, and give the game's "
               "folder, the one with the eight files"}},
        {"files of two folders dropped",
         argument_problem({ArgumentProblem::Kind::several_folders, {fs::path("a"), fs::path("b")}},
                          true),
         msg::several_folders_dropped(Path{"a"}, Path{"b"}),
         Texts{"ドラッグ＆ドロップできるのは、フォルダー1つか、同じフォルダーにあるファイルだけで"
               "す（a と b は別の場所にあります）。",
               "drag and drop one folder, or files in one folder (a and b are in different "
               "places)"}},
        {"two flow templates of the same bytes",
         identical_inputs_warning(next_world_file, next_page_file),
         msg::warning_identical_inputs(FileName{utf8(next_world_file)}, flow),
         Texts{"注意：" + utf8(next_page_file) + " は " + utf8(next_world_file) +
                   " と中身が同じです（上書きしていませんか）。",
               "warning: " + utf8(next_page_file) + " holds the same bytes as " +
                   utf8(next_world_file) + " (was one copied over the other?)"}},
        {"the default template over the stage template", shape_problem(few_flows),
         msg::too_few_flows(FileName{utf8(stage_template_file)}, msg::subject_template_character(),
                            2, 16),
         Texts{
             utf8(stage_template_file) +
                 "：このキャラクターのフローは2個ですが、生成には16個以上必要です。正しいファイル"
                 "か確認してください。",
             utf8(stage_template_file) +
                 ": the character has too few flows (2); generation needs at least 16. Check that "
                 "it is the right file."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.actual, c.expected) << render(c.actual, Language::english);
        for (const Language l : {Language::japanese, Language::english}) {
            const std::string line = render(c.actual, l);
            EXPECT_EQ(line.find('\n'), std::string::npos) << line;
            EXPECT_EQ(line.find('{'), std::string::npos) << line;
            EXPECT_EQ(line.find("。 "), std::string::npos) << line;
            for (const char* hidden : {"😀", "\xEF\xB8\x8F", "𠮷", "\xE2\x80\x8B", "\xCC\x81"})
                EXPECT_EQ(line.find(hidden), std::string::npos) << line;
        }
        if (c.lines) expect_lines(c.actual, *c.lines);
    }
}

// The problems of a table kept as a workbook or out of shape, as the user reads them: one line
// for a shape, what to do with a workbook that cannot be read, the worlds that have no row yet
// named together, a control character by its code.
TEST(Problems, TheTableAsUsersKeepIt) {
    const std::string xlsx = utf8(u8"翠ルーン聖堂システム.xlsx");
    const std::string xls = utf8(u8"翠ルーン聖堂システム.xls");
    TableProblem damaged =
        cell_problem(TableFault::workbook_damaged, 0, 0, "xl/worksheets/sheet1.xml", 1234);
    damaged.detail = workbook::Fault::xml_malformed;
    generator::ShapeProblem no_rows;
    no_rows.kind = generator::ShapeProblem::Kind::world_without_rows;
    no_rows.input = generator::Input::system_table;
    std::vector<generator::ShapeProblem> empty_worlds;
    for (const std::size_t w : {3U, 6U, 7U, 8U, 9U, 10U}) {
        no_rows.world = w;
        empty_worlds.push_back(no_rows);
    }
    struct Case {
        const char* what;
        Message message;
        Texts lines;
    };
    const Case cases[] = {
        {"a column inserted",
         table_problem(cell_problem(TableFault::column_inserted, 2, 2), system_table_files[0]),
         {xlsx +
              "：2行目から、列がずれているようです。B列に列を入れていませんか。使えるのはA～I列（"
              "ワールド、名前、番号、値1～値6）だけなので、入れた列はほかのシートに移してください"
              "。",
          xlsx + ": from row 2 on, the columns seem shifted, as if a column were inserted at B. "
                 "Only columns A to I are read (world, name, number, values 1 to 6), so move that "
                 "column to another sheet."}},
        {"a total row",
         table_problem(cell_problem(TableFault::total_row, 80, 0), system_table_file),
         {csv +
              " 80行目：合計の行のようです。合計はステージが自分で数えるので、合計の行は、行ごと消"
              "してください。",
          csv + ", row 80: this looks like a row of totals; the stage adds up the values itself, "
                "so delete the whole row."}},
        {"a row shifted",
         table_problem(cell_problem(TableFault::row_shifted, 7, 2), system_table_file),
         {csv +
              " 7行目：この行のセルが、B列から右に1つずれているようです。ずれを直してください（A～"
              "I列は、順にワールド、名前、番号、値1～値6です）。",
          csv + ", row 7: this row's cells seem shifted one column to the right from column B "
                "on; move them back (columns A to I hold, in this order, the world, the name, the "
                "number and values 1 to 6)."}},
        {"a formula saved without its value",
         table_problem(cell_problem(TableFault::formula_not_calculated, 4, 5),
                       system_table_files[0]),
         {xlsx +
              " 4行目・E列（値2）：このセルの数式には、計算した値が保存されていません。表計算ソフ"
              "トでブックを開いて、保存し直してください。",
          xlsx + ", row 4, column E (value 2): the formula in this cell was saved without its "
                 "value; open the workbook in the spreadsheet program and save it again."}},
        {"an .xls",
         table_problem(cell_problem(TableFault::compound_file, 0, 0), system_table_files[3]),
         {xls + " は Excel 97-2003 形式（.xls）のブックなので、読み込めません。Excel の［名前を付け"
                "て保存］で、［ファイルの種類］を［Excel ブック (*.xlsx)］か［CSV (コンマ区切り) "
                "(*.csv)］にして保存し直してください。",
          xls + " is a workbook in the Excel 97-2003 form (.xls), which cannot be read; in Excel, "
                "use Save As and save it as \"Excel Workbook (*.xlsx)\" or as \"CSV (Comma "
                "delimited) (*.csv)\"."}},
        {"a workbook with a password",
         table_problem(cell_problem(TableFault::compound_file, 0, 0), system_table_files[0]),
         {xlsx +
              " は、パスワード付きのブックか Excel 97-2003 形式（.xls）のブックなので、読み込めま"
              "せん。Excel の［名前を付けて保存］で、パスワードを付けずに［ファイルの種類］を［"
              "Excel ブック (*.xlsx)］か［CSV (コンマ区切り) (*.csv)］にして保存し直してくださ"
              "い。",
          xlsx + " is a workbook with a password or in the Excel 97-2003 form (.xls), which "
                 "cannot be read; in Excel, use Save As and save it without a password as \"Excel "
                 "Workbook (*.xlsx)\" or as \"CSV (Comma delimited) (*.csv)\"."}},
        {"a damaged workbook",
         table_problem(damaged, system_table_files[0]),
         {xlsx + " は壊れているため、ブックとして読み込めません。表計算ソフトで開いて保存し直すか、"
                 "コピーし直してください。\n  詳細：xl/worksheets/sheet1.xml、先頭から1234バイトの"
                 "位置：XML として正しくありません",
          xlsx + " is damaged, so it cannot be read as a workbook; open it in the spreadsheet "
                 "program and save it again, or copy it again\n  details: "
                 "xl/worksheets/sheet1.xml, byte 1234: it is not well-formed XML"}},
        {"worlds without rows",
         shape_problems(empty_worlds, system_table_files[0]).at(0),
         {xlsx + "：ワールド3、6～10の行がまだありません。どのワールドにも1行以上必要なので、まだ作"
                 "っていないワールドにも、仮の行を1行ずつ入れてください（例：ワールド、名前、番号"
                 "だけの行）。",
          xlsx + ": worlds 3, 6 to 10 have no rows yet; every world needs at least one, so give "
                 "each world not made yet a row to stand for it (a world, a name and a number will "
                 "do)."}},
        {"control characters in a cell",
         table_problem(cell_problem(TableFault::not_a_number, 3, 3, "PK\x03\x04\x08\t1\x7F"),
                       system_table_file),
         {csv + " 3行目・C列（番号）：「PK(U+0003)(U+0004)(U+0008)(U+0009)1(U+007F)」は整数ではあり"
                "ません。数字だけで入力してください（例：120、-5）。",
          csv + ", row 3, column C (number): \"PK(U+0003)(U+0004)(U+0008)(U+0009)1(U+007F)\" is "
                "not a whole number; enter digits only (for example 120 or -5)."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expect_lines(c.message, c.lines);
    }
    // One world without rows keeps its own message; the others of the run are not merged in.
    EXPECT_EQ(shape_problems({empty_worlds[0]}, system_table_file),
              std::vector<Message>{msg::table_world_without_rows(FileName{csv}, 3)});
}

// Each system error that a user can meet is told in the program's words, with what to do: the
// system's own text and number stand on the detail line alone, never in the sentences.
TEST(Problems, SystemErrorsInTheProgramsWordsTheSystemsOnTheDetailLine) {
#ifdef _WIN32
    // ERROR_… of winerror.h; the second full disk is ERROR_HANDLE_DISK_FULL
    constexpr std::uint32_t access = 5, sharing = 32, disk_full = 112, quota = 39,
                            write_protect = 19, too_long = 206, bad_name = 123, net_gone = 64,
                            too_big = 223, crc = 23, path_missing = 3, other = 6;
#else
    constexpr std::uint32_t access = EACCES, sharing = ETXTBSY, disk_full = ENOSPC, quota = EDQUOT,
                            write_protect = EROFS, too_long = ENAMETOOLONG, bad_name = EILSEQ,
                            net_gone = ESTALE, too_big = EFBIG, crc = EIO, path_missing = ENOENT,
                            other = ENOTSOCK;
#endif
    using Kind = OutputFault::Kind;
    using Which = OutputFault::Which;
    using In = platform::FileFault::Kind;
    const testsupport::TempFolder temp;
    const FileName output{utf8(output_file)};
    const FileName backup{utf8(backup_file)};
    const FileName table{csv};
    const auto detail = [](std::uint32_t code) {
        return Detail{msg::system_error(SystemError{code})};
    };
    const auto written = [&](Kind kind, std::uint32_t code, Which which = Which::output) {
        return output_problem({kind, which, code, {}, false}, temp.path());
    };
    const auto read = [&](In kind, std::uint32_t code) {
        return input_problem({kind, code, 0}, system_table_file, {}, temp.path());
    };
    struct Case {
        const char* what;
        Message actual;
        Message expected;
        std::uint32_t code;
    };
    const Case cases[] = {
        {"a folder that cannot be written", written(Kind::cannot_create, access),
         msg::output_cannot_write(output, msg::cause_folder_not_writable(detail(access))), access},
        {"an input that may not be read", read(In::cannot_open, access),
         msg::input_cannot_open(table, msg::cause_not_readable(detail(access))), access},
        {"an input in use", read(In::cannot_read, sharing),
         msg::input_cannot_read(table, msg::cause_in_use(detail(sharing))), sharing},
        {"an output in use", written(Kind::cannot_replace, sharing),
         msg::output_cannot_replace(output, msg::cause_in_use(detail(sharing))), sharing},
        {"a full disk", written(Kind::cannot_write, disk_full),
         msg::output_cannot_write(output, msg::cause_disk_full(detail(disk_full))), disk_full},
        {"a quota", written(Kind::cannot_write, quota),
         msg::output_cannot_write(output, msg::cause_disk_full(detail(quota))), quota},
        {"a read-only drive", written(Kind::cannot_create, write_protect),
         msg::output_cannot_write(output, msg::cause_read_only_drive(detail(write_protect))),
         write_protect},
        {"a path too long", folder_problem(temp.path(), too_long),
         msg::folder_cannot_open(shown_folder(temp.path()),
                                 msg::cause_path_too_long(detail(too_long))),
         too_long},
        {"a name the file system refuses", written(Kind::cannot_create, bad_name),
         msg::output_cannot_write(output, msg::cause_bad_name(detail(bad_name))), bad_name},
        {"a network drive gone", read(In::cannot_read, net_gone),
         msg::input_cannot_read(table, msg::cause_connection_lost(detail(net_gone))), net_gone},
        {"a file too large for the drive", written(Kind::cannot_write, too_big),
         msg::output_cannot_write(output, msg::cause_too_big(detail(too_big))), too_big},
        {"a failing disk", read(In::cannot_read, crc),
         msg::input_cannot_read(table, msg::cause_disk_error(detail(crc))), crc},
        {"a folder that went away", folder_problem(temp.path(), path_missing),
         msg::folder_cannot_open(shown_folder(temp.path()),
                                 msg::cause_missing(detail(path_missing))),
         path_missing},
        {"the backup in a folder that cannot be written",
         written(Kind::backup_cannot_keep, access, Which::backup),
         msg::backup_cannot_keep(backup, msg::cause_folder_not_writable(detail(access))), access},
        {"an old output the system could say nothing of", written(Kind::cannot_read, 0),
         msg::input_cannot_read(output, msg::cause_unknown()), 0},
        {"an error of no known kind", written(Kind::cannot_write, other),
         msg::output_cannot_write(output, msg::cause_other(detail(other))), other},
        {"an output in use, its backup made",
         output_problem({Kind::cannot_replace, Which::output, sharing, {}, true}, temp.path()),
         msg::output_not_replaced(
             msg::output_cannot_replace(output, msg::cause_in_use(detail(sharing))), output,
             backup),
         sharing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.actual, c.expected) << render(c.actual, Language::english);
        for (const Language l : {Language::japanese, Language::english}) {
            const std::string text = render(c.actual, l);
            const std::string first = text.substr(0, text.find('\n'));
            for (const char* word : {"一時ファイル", "temporary", "エラー番号", "(error ", "。 "})
                EXPECT_EQ(first.find(word), std::string::npos) << text;
            if (c.code == 0) continue;
            // The system's text, on the detail line alone.
            EXPECT_TRUE(text.ends_with(
                "\n  " + render(msg::detail_line(msg::system_error(SystemError{c.code})), l)))
                << text;
        }
    }
#ifndef _WIN32
    // Whole lines, in both languages.
    expect_lines(
        cases[0].actual,
        {utf8(output_file) +
             " を書き出せません。このフォルダーにはファイルを書き込めません。ゲームのフォル"
             "ダーを「ドキュメント」など書き込める場所に移してから、もう一度実行してくださ"
             "い。\n  詳細：アクセスが拒否されました（エラー番号" +
             std::to_string(EACCES) + "）",
         utf8(output_file) +
             " cannot be written: this folder cannot be written to; move the game's "
             "folder to a place that can be, such as Documents, and run again\n"
             "  details: permission denied (error " +
             std::to_string(EACCES) + ")"});
    expect_lines(cases[2].actual,
                 {csv +
                      " を読み込めません。ほかのプログラムがファイルを使っています。ステージエディ"
                      "ターや表計算ソフトなどでファイルを閉じてから、もう一度実行してください。\n"
                      "  詳細：ほかのプログラムが使用中です（エラー番号" +
                      std::to_string(ETXTBSY) + "）",
                  csv +
                      " cannot be read: another program is using the file; close it in the "
                      "stage editor, the spreadsheet program or the like, and run again\n"
                      "  details: text file busy (error " +
                      std::to_string(ETXTBSY) + ")"});
#endif
}

// A run names the folder it wrote in by the folder's own name, as Explorer shows it; the root of a
// drive by its path.
TEST(Problems, TheFolderWrittenInByItsOwnName) {
    const testsupport::TempFolder temp;
    const fs::path game = temp.path() / fs::path(u8"サンプル");
    fs::create_directories(game);
    EXPECT_EQ(folder_name(game), FileName{"サンプル"});
    EXPECT_EQ(folder_name(game / ""), FileName{"サンプル"});
    EXPECT_EQ(folder_name(game / "."), FileName{"サンプル"});
    const fs::path root = temp.path().root_path();
    EXPECT_EQ(folder_name(root), FileName{display_path(root)});
    expect_lines(msg::summary_written(FileName{utf8(output_file)}, folder_name(game)),
                 {"完了しました。" + utf8(output_file) +
                      " を「サンプル」フォルダーに書き出しました。ステージエディターで開いてくださ"
                      "い。",
                  "Done. Wrote " + utf8(output_file) +
                      " in the サンプル folder. Open it in the stage editor."});
}
