// The fixed names of the inputs and the output, in the folder the program runs in.
#pragma once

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

// A name as UTF-8 bytes in a plain string, for messages.
inline std::string shown_name(std::u8string_view name) {
    return std::string(name.begin(), name.end());
}

// A path as UTF-8 bytes in a plain string, for messages.
inline std::string shown(const std::filesystem::path& path) { return shown_name(path.u8string()); }

}  // namespace generator
