// The fixed names of the program's files, in the folder it works in: the eight inputs, the
// output, the backup of the output it replaced, the folder of kept files and the record.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "generator/generate.hpp"

namespace program {

inline constexpr std::u8string_view base_stage_file = u8"翠ルーン聖堂-1(生成用).stg4_1010";
inline constexpr std::u8string_view default_template_file = u8"デフォルト.cha";
inline constexpr std::u8string_view stage_template_file = u8"チュートリアルフォレスト.cha";
inline constexpr std::u8string_view system_table_file = u8"翠ルーン聖堂システム.csv";
// The names the system table may stand under, workbooks first: Excel's workbook, its form with
// macros, LibreOffice's, Excel 97-2003's (which cannot be read, and is named with what to do),
// and the CSV.
inline constexpr std::array<std::u8string_view, 5> system_table_files = {
    u8"翠ルーン聖堂システム.xlsx", u8"翠ルーン聖堂システム.xlsm", u8"翠ルーン聖堂システム.ods",
    u8"翠ルーン聖堂システム.xls", system_table_file};
inline constexpr std::u8string_view first_page_file = u8"進行_各ワールド1ページ目.flw";
inline constexpr std::u8string_view next_world_file = u8"進行_次のワールドへ.flw";
inline constexpr std::u8string_view next_page_file = u8"進行_次のページへ.flw";
inline constexpr std::u8string_view previous_page_file = u8"進行_前のページへ.flw";
inline constexpr std::u8string_view output_file = u8"翠ルーン聖堂-1(生成結果).stg4_1010";
// The folder of sample inputs in the Windows package.
inline constexpr std::u8string_view sample_folder = u8"サンプル";
// The output that a run replaced, when it differed from the new one.
inline constexpr std::u8string_view backup_file = u8"翠ルーン聖堂-1(前回の生成結果).stg4_1010";
// The folder beside them where a run keeps, under names of their own, the outputs and backups
// that were changed after a run left them (edits in the stage editor), before it replaces them.
inline constexpr std::u8string_view kept_folder = u8"以前の生成結果";
// What the last run left under the output and the backup names (program/landing_record.hpp).
inline constexpr std::u8string_view record_file = u8"palette-gen.record";

// What an input file holds, for the plain words of a damaged one.
enum class FileKind : std::uint8_t { stage, character, flow, table };

struct NamedInput {
    generator::Input input;
    std::u8string_view name;
    FileKind kind;
};

// The inputs in the order a run reads them, which is the order of generator::Input.
inline constexpr std::array<NamedInput, generator::input_count> named_inputs = {{
    {generator::Input::base_stage, base_stage_file, FileKind::stage},
    {generator::Input::default_template, default_template_file, FileKind::character},
    {generator::Input::stage_template, stage_template_file, FileKind::character},
    {generator::Input::system_table, system_table_file, FileKind::table},
    {generator::Input::first_page, first_page_file, FileKind::flow},
    {generator::Input::next_world, next_world_file, FileKind::flow},
    {generator::Input::next_page, next_page_file, FileKind::flow},
    {generator::Input::previous_page, previous_page_file, FileKind::flow},
}};

constexpr bool input_files_in_order() {
    for (std::size_t i = 0; i < named_inputs.size(); ++i) {
        if (static_cast<std::size_t>(named_inputs[i].input) != i) return false;
    }
    return true;
}
static_assert(input_files_in_order(), "named_inputs stand in the order of generator::Input");

constexpr const NamedInput& named_input(generator::Input input) {
    return named_inputs[static_cast<std::size_t>(input)];
}

// A name as UTF-8 bytes in a plain string, for messages.
inline std::string display_name(std::u8string_view name) {
    return std::string(name.begin(), name.end());
}

// A path as UTF-8 bytes in a plain string, for messages.
inline std::string display_path(const std::filesystem::path& path) {
    return display_name(path.u8string());
}

}  // namespace program
