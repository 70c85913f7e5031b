#include "program/messages.hpp"

#include "platform/system.hpp"

namespace program {
namespace {

using enum MessageId;

// The catalogue: each entry in Japanese and in English, side by side. {N} stands for the N-th
// value of the message; each language places them where its sentence needs them.
constexpr CatalogueEntry entries[] = {
    // ---- The command line and the window ------------------------------------------------
    {usage,
     "使い方：palette-gen [フォルダー | ファイル…]\n"
     "\n"
     "フォルダーにある次の8つのファイルから、ワールドごとにステージを並べた新しいステージファイルを"
     "作ります。\n"
     "  {1}  もとになるステージ\n"
     "  {2}  あいたスロットに入れるキャラクター\n"
     "  {3}  システム表の行ごとに入れるキャラクター\n"
     "  {4}  システム表（ワールド、名前、番号、値1～6）\n"
     "  {5}  進行キャラクターのフロー（ここから4つ）\n"
     "  {6}\n"
     "  {7}\n"
     "  {8}\n"
     "できたステージは {9} として同じフォルダーに書き出します。\n"
     "それまでの生成結果は {10} として残します。\n"
     "\n"
     "何も指定せずに実行すると、現在のフォルダーで動きます。\n"
     "フォルダーを指定すると、そのフォルダーで動きます。\n"
     "palette-gen.exe にフォルダーをドロップしたときも同じです。\n"
     "ファイルを指定すると、そのファイルのあるフォルダーで動きます。\n"
     "\n"
     "  -h, --help, /?  この説明を表示します\n"
     "  --version       バージョンを表示します\n"
     "  --verbose       終わったときに結果の要約を表示します\n",
     "usage: palette-gen [FOLDER | FILE...]\n"
     "\n"
     "Makes a new stage file, its stages laid out world by world, from these eight files in a\n"
     "folder:\n"
     "  {1}  the base stage\n"
     "  {2}  the character for the free slots\n"
     "  {3}  the character for each row of the system table\n"
     "  {4}  the system table (world, name, number, values 1 to 6)\n"
     "  {5}  the progress character's flows (this and the next three)\n"
     "  {6}\n"
     "  {7}\n"
     "  {8}\n"
     "It writes the new stage as {9} in the same folder,\n"
     "and keeps the output it replaces as {10}.\n"
     "\n"
     "With nothing given, it works in the current folder. Given a folder, it works in that\n"
     "folder; so it does when a folder is dropped onto palette-gen.exe. Given files, it works in\n"
     "the folder that holds them.\n"
     "\n"
     "  -h, --help, /?  show this text\n"
     "  --version       show the version\n"
     "  --verbose       show a summary of what was done\n"},
    {version, "palette-gen {1}\n", "palette-gen {1}\n"},
    {pause, "Enter キーを押すと、このウィンドウを閉じます。", "Press Enter to close this window."},
    {unknown_option,
     "「{1}」というオプションはありません。使えるのは -h（--help、/?）、--version、--verbose "
     "です。",
     "there is no option \"{1}\"; the options are -h (--help, /?), --version and --verbose"},
    {path_not_found,
     "{1} "
     "が見つかりません。フォルダーを1つ指定するか、同じフォルダーにあるファイルを指定してください"
     "。",
     "{1} does not exist; give a folder, or files in one folder"},
    {several_folders,
     "指定できるのは、フォルダー1つか、同じフォルダーにあるファイルだけです（{1} と {2} "
     "は別の場所にあります）。",
     "give one folder, or files in one folder ({1} and {2} are in different places)"},
    {usage_hint, "使い方は palette-gen --help で表示できます。",
     "palette-gen --help shows how to use it."},
    {text, "{1}", "{1}"},
    {internal_error, "プログラムの内部でエラーが起きたため、何も書き出さずに終了しました（{1}）。",
     "internal error; nothing was written ({1})"},
    {out_of_memory,
     "メモリが足りないため、何も書き出さずに終了しました。ほかのプログラムを閉じてから、もう一度"
     "実行してください。",
     "not enough memory; nothing was written. Close other programs and run again"},
    {problem_line, "palette-gen: {1}", "palette-gen: {1}"},

    // ---- Inputs --------------------------------------------------------------------------
    {input_missing, "{1} がありません（探したフォルダー：{2}）。",
     "{1} is missing (looked for in {2})"},
    {input_near_miss,
     "{1} がありません。よく似た名前の {2} ならあります。名前を {1} "
     "に直してください（かっこの全角・半角や、表示されていない拡張子（.txt "
     "など）の違いに注意してください。フォルダー：{3}）。",
     "{1} is missing, but there is {2}; rename it to {1} (mind full-width brackets and a hidden "
     "extension such as .txt; in {3})"},
    {input_is_folder, "{1} はフォルダーです。この名前のファイルを置いてください。",
     "{1} is a folder, not an input file"},
    {input_not_a_file,
     "{1} はファイルではありません（デバイスやパイプなど）。普通のファイルを置いてください。",
     "{1} is not a file (it is a device, a pipe or the like); put an ordinary file there"},
    {input_cannot_open, "{1} を開けません：{2}。", "{1} cannot be opened: {2}"},
    {input_in_use,
     "{1} はほかのプログラムで開かれています。そのプログラム（たとえば表計算ソフト）で閉じてから、"
     "もう一度実行してください。",
     "{1} is open in another program (close it there, for example in the spreadsheet program, "
     "and run again)"},
    {input_cannot_read, "{1} を読み込めません：{2}。", "{1} cannot be read: {2}"},
    {input_changed,
     "palette-gen が読んでいる間に {1} がほかのプログラムによって変更されました。もう一度実行して"
     "ください。",
     "{1} changed while palette-gen was reading it; run it again"},
    {table_too_large,
     "{1} は {2} MB あり、システム表としては大きすぎます（64 MB まで）。正しいファイルか確かめて"
     "ください。",
     "{1} is {2} MB, too large for a system table (at most 64 MB); check that it is the right "
     "file"},

    // ---- Damaged binary inputs -----------------------------------------------------------
    {file_cut_short,
     "{1} "
     "は途中で切れています。{2}"
     "として読み終える前に、ファイルが終わっています。保存し直すか、コピーし直してください。{3}",
     "{1} is cut short (it ends before the end of {2}); save it or copy it again. {3}"},
    {file_damaged,
     "{1} は壊れているか、{2}ではありません。保存し直すか、コピーし直してください。{3}",
     "{1} is damaged, or it is not {2}; save it or copy it again. {3}"},
    {file_of_another_kind,
     "{1} は{2}ではなく、{3}のようです。ファイルの名前を確かめてください。{4}",
     "{1} is not {2}; it looks like {3}. Check the file names. {4}"},
    {bytes_after_stage,
     "{1} "
     "には、ステージのデータの終わりのあとに余分なデータが{2}"
     "バイトあります（そのまま生成するとこのデータが失われるため、処理をやめました）。{3}",
     "{1} has {2} bytes after the end of the stage (they would be lost from the output). {3}"},
    {place_in_file, "（場所：{1}、先頭から{2}バイトの位置。{3}）", "(at {1}, byte {2}: {3})"},
    {place_at_offset, "（場所：先頭から{1}バイトの位置。{2}）", "(at byte {1}: {2})"},
    {place_end_of_stage, "（ステージのデータは先頭から{1}バイトの位置で終わっています）",
     "(the stage ends at byte {1})"},
    {detail_end_of_data, "{1}を読もうとしたところ、データの残りが{2}バイトでした",
     "unexpected end of data reading {1}, {2} bytes left"},
    {detail_count, "{1}の数が{2}になっていますが、残りの{3}バイトには収まりません",
     "a {1} count of {2} cannot fit in the {3} bytes left"},
    {detail_text_count, "文字列の長さが{1}になっていますが、残りの{2}バイトを超えています",
     "a text count of {1} exceeds the {2} bytes left"},
    {detail_slot_text,
     "スロット表の文字列の長さが{1}になっていますが、上限の100バイトを超えています",
     "a slot table text count of {1} exceeds the slot's 100 bytes"},
    {item_byte, "1バイトの値", "a byte"},
    {item_int16, "2バイトの整数", "a 2-byte integer"},
    {item_int32, "4バイトの整数", "a 4-byte integer"},
    {item_block, "バイト列", "a block of bytes"},
    {item_text, "文字列", "a text"},
    {step, "{1}{2}", "{1} {2}"},
    {list_palette_record_a, "パレットのAレコード", "palette record A"},
    {list_palette_character, "パレットのキャラクター", "palette character"},
    {list_palette_item, "パレットのアイテム", "palette item"},
    {list_numbered_record_a, "番号付きAレコード", "numbered record A"},
    {list_numbered_character, "番号付きキャラクター", "numbered character"},
    {list_numbered_item, "番号付きアイテム", "numbered item"},
    {list_record_b, "Bレコード", "record B"},
    {list_slot, "スロット表の項目", "slot table entry"},
    {list_flow, "フロー", "flow"},
    {list_condition, "条件", "condition"},
    {list_aux_condition, "補助条件", "aux condition"},
    {list_command, "コマンド", "command"},
    {list_effect, "効果", "effect"},
    {kind_stage, "ステージファイル（.stg4_1010）", "a stage file (.stg4_1010)"},
    {kind_character, "キャラクターファイル（.cha）", "a character file (.cha)"},
    {kind_flow, "フローファイル（.flw）", "a flow file (.flw)"},
    {kind_table, "システム表（.csv）", "a system table (.csv)"},

    // ---- The system table ----------------------------------------------------------------
    {table_cell, "{1} {2}行目・{3}列（{4}）：{5}", "{1}, row {2}, column {3} ({4}): {5}"},
    {table_cell_beyond, "{1} {2}行目・{3}列：{4}", "{1}, row {2}, column {3}: {4}"},
    {table_row, "{1} {2}行目：{3}", "{1}, row {2}: {3}"},
    {column_world, "ワールド", "world"},
    {column_name, "名前", "name"},
    {column_number, "番号", "number"},
    {column_value, "値{1}", "value {1}"},
    {table_not_a_number, "『{1}』は整数ではありません。数字で入力してください。",
     "\"{1}\" is not a whole number; enter digits."},
    {table_number_out_of_range,
     "『{1}』は大きすぎるか小さすぎます。-2147483648～2147483647の範囲で入力してください。",
     "\"{1}\" is too large or too small; enter a number from -2147483648 to 2147483647."},
    {table_world_out_of_range, "ワールド{1}はありません。1～10で入力してください。",
     "world {1} is outside 1 to 10."},
    {table_name_too_long,
     "名前が長すぎます（{1}バイト）。99バイト（全角なら49文字）までにしてください。",
     "the name is too long ({1} bytes); use at most 99 bytes (49 full-width characters)."},
    {table_name_not_shift_jis,
     "名前の{1}バイト目から先が Shift-JIS の文字として読めません。入力し直してください。",
     "the name is not valid Shift-JIS from byte {1} on; type it again."},
    {table_name_has_zero_byte,
     "名前に NUL "
     "文字（値が0のバイト）が入っています。ステージでは名前がそこで切れてしまうので、取り除いてくだ"
     "さい。",
     "the name holds a zero byte (NUL), where the stage would cut it short; remove it."},
    {table_not_code_page_932,
     "『{1}』（U+{2}）はステージで使えない文字です（Shift-JIS "
     "にありません）。ほかの文字に置き換えてください。",
     "\"{1}\" (U+{2}) cannot be used in the stage (it has no Shift-JIS form); replace it."},
    {table_quote_not_closed,
     "「\"」で始まるセルが、この行の中で「\"」で閉じられていません（セルの中の改行には対応していま"
     "せん）。",
     "a quoted cell is not closed on its line (a line break inside a cell is not supported)."},
    {table_text_after_quote, "「\"」で囲んだセルの、閉じる「\"」のあとに文字が続いています。",
     "text follows the closing quote of a quoted cell."},
    {table_header_is_a_row,
     "最初の行が見出しではなく、ステージの行になっています。最初の行は見出しの行（ワールド、名前、"
     "番号、…）にしてください。見出しの行を消してしまった場合は、先頭に1行挿入して見出しを入れてく"
     "ださい。",
     "the first line is a stage row, but it must be the header (world, name, number, ...); if the "
     "header was deleted, insert one."},
    {table_world_empty, "ワールドが入力されていません。1～10で入力してください。",
     "the world is missing; enter 1 to 10."},
    {table_world_only, "ワールドしか入力されていません。名前と番号を入力してください。",
     "the row holds only a world; enter a name and a number."},
    {table_too_many_cells,
     "1行はA～I列の9列（ワールド、名前、番号、値1～6）です。このセル（『{1}"
     "』）は空にしてください。",
     "a row has nine cells, A to I (world, name, number, values 1 to 6); empty this one: \"{1}\"."},
    {table_row_sum_out_of_range,
     "値1～6の合計（{1}）が扱える範囲（-2147483648～2147483647）を超えています。",
     "the values 1 to 6 add up to {1}, outside the 32-bit range (-2147483648 to 2147483647)."},
    {table_world_sum_out_of_range,
     "{1}：ワールド{2}の値の合計（{3}）が扱える範囲（-2147483648～2147483647）を超えています。",
     "{1}: the values of world {2} add up to {3}, outside the 32-bit range (-2147483648 to "
     "2147483647)."},
    {table_grand_total_out_of_range,
     "{1}：ワールド1～9の値の総合計（{2}）が扱える範囲（-2147483648～2147483647）を超えています。",
     "{1}: the values of worlds 1 to 9 add up to {2}, outside the 32-bit range (-2147483648 to "
     "2147483647)."},
    {table_too_many_problems,
     "{1}"
     "：問題が50件を超えたため、ここで確認をやめました。ここまでの問題を直してから、もう一度実行し"
     "てください。",
     "{1}: stopped after 50 problems; mend these and run again."},
    {table_utf16,
     "{1} は Unicode "
     "テキスト（UTF-"
     "16）で保存されています。表計算ソフトの「名前を付けて保存」で、ファイルの種類に「CSV "
     "(コンマ区切り) (*.csv)」か「CSV UTF-8 (コンマ区切り) (*.csv)」を選んで保存し直してください。",
     "{1} is saved as Unicode text (UTF-16); save it again as \"CSV (Comma delimited) (*.csv)\" or "
     "\"CSV UTF-8 (Comma delimited) (*.csv)\"."},
    {table_bad_utf8,
     "{1} は BOM 付きの UTF-8 ですが、{2}行目に UTF-8 "
     "として正しくない部分があります。保存し直してください。",
     "{1} starts with the UTF-8 mark, but row {2} is not valid UTF-8; save it again."},
    {table_world_without_rows,
     "{1}：ワールド{2}の行がありません。どのワールドにも1行以上必要です。",
     "{1}: world {2} has no rows; every world needs at least one."},

    // ---- The shapes that generation needs ------------------------------------------------
    {palette_too_small,
     "{1} "
     "のキャラクターパレットにはスロットが{2}個しかありませんが、システム表の行を入れるには{3}"
     "個必要です（スロット0～31のあとに、ワールドごとの行数を8の倍数に切り上げた数：{4}"
     "。最低でも216個）。もとになるステージのパレットにキャラクターを追加するか、システム表の行を減"
     "らしてください。",
     "{1}: the character palette has {2} slots, but the system table's rows need {3} (slots 0 to "
     "31, then each world's rows rounded up to a multiple of eight: {4}; at least 216). Add "
     "characters to the base stage's palette, or remove rows from the table."},
    {palette_world_slots, "ワールド{1}（{2}行）：{3}", "world {1} ({2} rows): {3}"},
    {too_few_flows, "{1}：{2}のフローは{3}個ですが、生成には{4}個以上必要です。",
     "{1}: {2} has too few flows ({3}); generation needs at least {4}."},
    {too_few_commands, "{1}：{2}のコマンドは{3}個ですが、生成には{4}個以上必要です。",
     "{1}: {2} has too few commands ({3}); generation needs at least {4}."},
    {too_few_conditions, "{1}：{2}の条件は{3}個ですが、生成には{4}個以上必要です。",
     "{1}: {2} has too few conditions ({3}); generation needs at least {4}."},
    {wrong_command,
     "{1}：{2}のコマンド{3}は番号{4}のコマンドですが、生成するには、ここに番号{5}"
     "のコマンドが必要です。正しいファイルか確かめてください。",
     "{1}: {2}, command {3} is a number-{4} command; generation needs a number-{5} command there. "
     "Check that it is the right file."},
    {wrong_command_two,
     "{1}：{2}のコマンド{3}は番号{4}のコマンドですが、生成するには、ここに番号{5}か{6}"
     "のコマンドが必要です。正しいファイルか確かめてください。",
     "{1}: {2}, command {3} is a number-{4} command; generation needs a number-{5} or number-{6} "
     "command there. Check that it is the right file."},
    {subject_template_character, "このキャラクター", "the character"},
    {subject_progress_character, "パレットのキャラクター1（進行キャラクター）",
     "palette character 1 (the progress character)"},
    {subject_flow, "フロー{1}", "flow {1}"},
    {subject_progress_flow, "パレットのキャラクター1（進行キャラクター）のフロー{1}",
     "palette character 1 (the progress character), flow {1}"},
    {subject_template_flow, "このフロー", "the flow"},

    // ---- The output ----------------------------------------------------------------------
    {output_is_folder, "{1} という名前のフォルダーがあるため、書き出せません。",
     "{1} is a folder, so the output cannot be written there"},
    {output_cannot_create, "{1} を作成できません：{2}。", "{1} cannot be created: {2}"},
    {output_cannot_write, "{1} を書き出せません：{2}。", "{1} cannot be written: {2}"},
    {output_cannot_replace, "{1} を置き換えられません：{2}。", "{1} cannot be replaced: {2}"},
    {output_read_only,
     "{1} "
     "は読み取り専用のため、置き換えられません。ファイルのプロパティで「読み取り専用」のチェックを"
     "外してから、もう一度実行してください。",
     "{1} is read-only, so it cannot be replaced; clear its read-only attribute and run again"},
    {output_in_use,
     "{1} "
     "はほかのプログラムで開かれています。そのプログラムでファイルを閉じてから、もう一度実行してく"
     "ださい。",
     "{1} is open in another program (close it there and run again)"},
    {backup_cannot_keep, "それまでの生成結果を {1} として残せません：{2}。",
     "the previous output cannot be kept as {1}: {2}"},
    {output_is_link,
     "{1} "
     "はシンボリックリンク（またはジャンクション）のため、書き出せません。リンクを削除してから、"
     "もう一度実行してください。",
     "{1} is a symbolic link or a junction, so the output cannot be written there; remove the "
     "link and run again"},
    {output_not_a_file,
     "{1} "
     "はファイルではありません（デバイスやパイプなど）。削除してから、もう一度実行してください。",
     "{1} is not a file (it is a device, a pipe or the like); remove it and run again"},
    {output_same_as_input,
     "{1} は {2} "
     "と同じファイルです（リンクになっています）。入力を上書きしないよう、生成を中止しました。"
     "{1} を削除してから、もう一度実行してください。",
     "{1} is the same file as {2} (a link to it); it was left alone so that the output cannot "
     "overwrite an input. Remove {1} and run again"},
    {output_not_replaced,
     "{1} {2} は置き換えていません。前回の生成結果 {3} には、いまの {2} を残しました。",
     "{1}; the output {2} was not replaced; the backup {3} now holds the current output"},
    {lock_timed_out,
     "このフォルダー（{1}）で実行中のほかの palette-gen "
     "が60秒たっても終わらないため、中止しました。"
     "ほかの palette-gen が終わってから、もう一度実行してください。",
     "another palette-gen in this folder ({1}) did not finish within 60 seconds; nothing was "
     "changed. Run again when it has finished"},
    {waiting_for_other_run,
     "このフォルダーでは、ほかの palette-gen が実行中です。終わるのを待っています…",
     "another palette-gen is running in this folder; waiting for it to finish..."},
    {folder_cannot_open, "フォルダー {1} を開けません：{2}。",
     "the folder {1} cannot be opened: {2}"},

    // ---- Warnings and the summary --------------------------------------------------------
    {warning_uncovered_commands,
     "注意：{1} "
     "には、このプログラムが対応していない番号のコマンドが{2}"
     "個あります。これらは手を加えずにそのまま引き継ぎました。",
     "warning: {1}: commands of a number this program does not know: {2}; they were carried over "
     "as they were read"},
    {warning_uncovered_effects,
     "注意：{1} "
     "には、このプログラムが対応していない番号のアイテム効果が{2}"
     "個あります。これらは手を加えずにそのまま引き継ぎました。",
     "warning: {1}: item effects of a number this program does not know: {2}; they were carried "
     "over as they were read"},
    {warning_uncovered_both,
     "注意：{1} "
     "には、このプログラムが対応していない番号のコマンドが{2}個、アイテム効果が{3}"
     "個あります。これらは手を加えずにそのまま引き継ぎました。",
     "warning: {1}: commands ({2}) and item effects ({3}) of numbers this program does not know; "
     "they were carried over as they were read"},
    {summary_written, "{1} を書き出しました。", "Wrote {1}."},
    {summary_unchanged, "生成結果が前回と同じだったため、{1} は書き換えずにそのままにしました。",
     "{1} already held this output; it was left as it was."},
    {summary_contents,
     "ステージ{1}個（ワールド{2}個）を作り、パレットのスロット{3}～{4}を書き換えました。",
     "{1} stages in {2} worlds; palette slots {3} to {4} written."},
    {summary_backup, "それまでの生成結果は {1} として残しました。",
     "The output it replaced was kept as {1}."},
    {summary_failed, "生成できませんでした。ファイルは何も変更していません。",
     "Nothing was generated; no file was changed."},

    // ---- System error texts --------------------------------------------------------------
    {error_no_entry, "ファイルまたはフォルダーがありません", "no such file or folder"},
    {error_access, "アクセスが拒否されました（権限がありません）", "permission denied"},
    {error_not_permitted, "この操作は許可されていません", "operation not permitted"},
    {error_read_only_fs, "読み取り専用のドライブです", "read-only file system"},
    {error_no_space, "ディスクの空き容量が足りません", "no space left on the disk"},
    {error_quota, "ディスクの使用量の上限を超えました", "disk quota exceeded"},
    {error_io, "読み書きの途中でエラーが起きました（ディスクの不具合かもしれません）",
     "input/output error"},
    {error_is_folder, "フォルダーです", "is a folder"},
    {error_not_folder, "パスの途中がフォルダーではありません",
     "a part of the path is not a folder"},
    {error_name_too_long, "ファイル名が長すぎます", "file name too long"},
    {error_too_many_links, "シンボリックリンクの階層が深すぎます",
     "too many levels of symbolic links"},
    {error_too_many_files, "開いているファイルが多すぎます", "too many open files"},
    {error_busy, "使用中です", "device or resource busy"},
    {error_exists, "同じ名前のファイルかフォルダーがすでにあります", "file exists"},
    {error_no_memory, "メモリが足りません", "not enough memory"},
    {error_too_big, "ファイルが大きすぎます", "file too large"},
    {error_other, "{1}（エラー番号{2}）", "{1} (error {2})"},

    // ---- Separators ----------------------------------------------------------------------
    {list_separator, "、", ", "},
    {step_separator, "{1}・{2}", "{1}, {2}"},
};

static_assert(std::size(entries) == static_cast<std::size_t>(MessageId::step_separator) + 1,
              "one catalogue entry per message");

constexpr bool entries_in_order() {
    for (std::size_t i = 0; i < std::size(entries); ++i) {
        if (static_cast<std::size_t>(entries[i].id) != i) return false;
    }
    return true;
}
static_assert(entries_in_order(), "catalogue entries stand in the order of MessageId");

std::string_view text_of(MessageId id, Language language) {
    const CatalogueEntry& e = entries[static_cast<std::size_t>(id)];
    return language == Language::japanese ? e.japanese : e.english;
}

std::string render_arg(const Arg& arg, Language language);

std::string system_error_text(SystemError error, Language language);

// Replaces each {N} of the pattern with the N-th value; a placeholder without a value stays.
std::string fill(std::string_view pattern, const std::vector<Arg>& args, Language language) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '{') {
            std::size_t j = i + 1;
            std::size_t n = 0;
            while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9')
                n = n * 10 + static_cast<std::size_t>(pattern[j++] - '0');
            if (j > i + 1 && j < pattern.size() && pattern[j] == '}' && n >= 1 &&
                n <= args.size()) {
                out += render_arg(args[n - 1], language);
                i = j;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

std::string render_arg(const Arg& arg, Language language) {
    struct Visitor {
        Language language;
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(std::int64_t n) const { return std::to_string(n); }
        std::string operator()(const Message& m) const { return render(m, language); }
        std::string operator()(const std::vector<Message>& list) const {
            std::string out;
            for (std::size_t i = 0; i < list.size(); ++i) {
                if (i > 0) out += text_of(MessageId::list_separator, language);
                out += render(list[i], language);
            }
            return out;
        }
        std::string operator()(SystemError e) const { return system_error_text(e, language); }
    };
    return std::visit(Visitor{language}, arg.value);
}

// The system's text for the code: its own in the user's language where it has one; else the
// catalogue's for the common codes, and the C library's English text for the others.
std::string system_error_text(SystemError error, Language language) {
    const bool japanese = language == Language::japanese;
    const std::int64_t code = error.code;
    if (const auto text = platform::localized_error_text(error.code, japanese))
        return fill(text_of(MessageId::error_other, language), {*text, code}, language);
    using platform::CommonError;
    switch (platform::common_error(error.code)) {
        case CommonError::no_entry:
            return std::string(text_of(error_no_entry, language));
        case CommonError::access:
            return std::string(text_of(error_access, language));
        case CommonError::not_permitted:
            return std::string(text_of(error_not_permitted, language));
        case CommonError::read_only_fs:
            return std::string(text_of(error_read_only_fs, language));
        case CommonError::no_space:
            return std::string(text_of(error_no_space, language));
        case CommonError::quota:
            return std::string(text_of(error_quota, language));
        case CommonError::io:
            return std::string(text_of(error_io, language));
        case CommonError::is_folder:
            return std::string(text_of(error_is_folder, language));
        case CommonError::not_folder:
            return std::string(text_of(error_not_folder, language));
        case CommonError::name_too_long:
            return std::string(text_of(error_name_too_long, language));
        case CommonError::too_many_links:
            return std::string(text_of(error_too_many_links, language));
        case CommonError::too_many_files:
            return std::string(text_of(error_too_many_files, language));
        case CommonError::busy:
            return std::string(text_of(error_busy, language));
        case CommonError::exists:
            return std::string(text_of(error_exists, language));
        case CommonError::no_memory:
            return std::string(text_of(error_no_memory, language));
        case CommonError::too_big:
            return std::string(text_of(error_too_big, language));
        case CommonError::other:
            break;
    }
    return fill(text_of(MessageId::error_other, language),
                {platform::english_error_text(error.code), code}, language);
}

}  // namespace

bool Message::operator==(const Message& other) const {
    return id == other.id && args == other.args;
}

bool Arg::operator==(const Arg& other) const { return value == other.value; }

std::span<const CatalogueEntry> catalogue() { return entries; }

std::string render(const Message& message, Language language) {
    return fill(text_of(message.id, language), message.args, language);
}

Language user_language() {
    return platform::user_language_is_japanese() ? Language::japanese : Language::english;
}

}  // namespace program
