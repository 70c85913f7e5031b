// The fixed names of the program's files, in the folder it works in: the eight inputs, the
// output, and the backup of the output it replaced.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

namespace generator {

inline constexpr std::u8string_view base_stage_file = u8"翠ルーン聖堂-1(生成用).stg4_1010";
inline constexpr std::u8string_view default_template_file = u8"デフォルト.cha";
inline constexpr std::u8string_view stage_template_file = u8"チュートリアルフォレスト.cha";
inline constexpr std::u8string_view system_table_file = u8"翠ルーン聖堂システム.csv";
inline constexpr std::u8string_view first_page_file = u8"進行_各ワールド1ページ目.flw";
inline constexpr std::u8string_view next_world_file = u8"進行_次のワールドへ.flw";
inline constexpr std::u8string_view next_page_file = u8"進行_次のページへ.flw";
inline constexpr std::u8string_view previous_page_file = u8"進行_前のページへ.flw";
inline constexpr std::u8string_view output_file = u8"翠ルーン聖堂-1(生成結果).stg4_1010";
// The output that a run replaced, when it differed from the new one.
inline constexpr std::u8string_view backup_file = u8"翠ルーン聖堂-1(前回の生成結果).stg4_1010";

// The inputs in the order a run reads them.
inline constexpr std::array<std::u8string_view, 8> input_names = {
    base_stage_file, default_template_file, stage_template_file, system_table_file,
    first_page_file, next_world_file,       next_page_file,      previous_page_file,
};

// A name as UTF-8 bytes in a plain string, for messages.
inline std::string display_name(std::u8string_view name) {
    return std::string(name.begin(), name.end());
}

// A path as UTF-8 bytes in a plain string, for messages.
inline std::string display_path(const std::filesystem::path& path) {
    return display_name(path.u8string());
}

}  // namespace generator
