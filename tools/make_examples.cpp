// Writes the example input set (synthetic, made by the test builder, with a table of a made-up
// game's stages) into a folder; with a shape and a size, an input set for timing runs:
//   --palette MB            a base stage of about MB megabytes, its weight in the palette
//   --spread MB             the same, its weight spread over palette and numbered characters
//   --default-template KB   a default template of about KB kilobytes, copied into 174 slots
//   --uncovered N           N commands of an uncovered number in a character left as it is
//   --long-progress N       N flows behind flow 103 of the progress character
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "text/cp932.hpp"
#include "tests/builder.hpp"

namespace {

// The stages of the example's ten worlds. Every name holds a character whose second Shift-JIS
// byte is the backslash byte (ソ, 表, 能, 十, 予, 暴, 貼, 構, 噂), which a reader that takes the
// bytes for ASCII would see as an escape.
const std::vector<std::vector<std::string_view>> example_stages = {
    {"ソーダの島", "ソーダの浜辺", "ソーダの洞くつ", "ソーダの灯台"},
    {"表の世界", "表通り", "表門の広場", "表の時計台", "表の世界の果て"},
    {"能力の塔　1階", "能力の塔　2階", "能力の塔　3階", "能力の塔　4階", "能力の塔　5階",
     "能力の塔　6階", "能力の塔　7階", "能力の塔　屋上"},
    {"十字の森　入口", "十字路", "十字の泉", "十字の小道", "十字の大樹", "十字の沼", "十字のほこら",
     "十字の森　奥地", "十字の森　出口"},
    {"予言の谷　入口", "予言の石碑", "予言者の家", "予言の滝", "予言の吊り橋", "予言の洞くつ",
     "予言の谷　北", "予言の谷　南", "予兆の森", "予言の祭壇", "予言の神殿", "予言の谷　最深部"},
    {"暴風の丘", "暴風の風車", "暴風の岬", "暴風の見張り台", "暴れ川", "暴風の丘　頂上"},
    {"貼り紙の町　入口", "貼り紙の広場", "貼り紙の市場", "貼り紙の宿屋", "貼り紙の図書館",
     "貼り紙の時計塔", "貼り紙の裏通り", "貼り紙の地下道", "貼り紙の屋根", "貼り紙の町　役場"},
    {"機構の工場", "機構の歯車室", "機構の炉", "機構の制御室"},
    {"噂の城　門", "噂の城　中庭", "噂の城　大広間", "噂の城　地下牢", "噂の城　塔",
     "噂の城　宝物庫", "噂の城　玉座"},
    {"ソラの神殿　第一の間", "ソラの神殿　第二の間", "ソラの神殿　第三の間", "ソラの神殿　第四の間",
     "ソラの神殿　第五の間", "ソラの神殿　第六の間", "ソラの神殿　第七の間", "ソラの神殿　第八の間",
     "ソラの神殿　第九の間", "ソラの神殿　第十の間", "ソラの神殿　第十一の間",
     "ソラの神殿　第十二の間", "ソラの神殿　第十三の間"},
};

// The example's system table in Shift-JIS with CR LF line ends, as a spreadsheet saves it: a
// Japanese header, then row r of world w with number 1000·w + r and values (w + r + 1) …
// (w + r + 6), as the builder's tables have them.
std::string example_table() {
    std::string csv = "ワールド,名前,番号,値1,値2,値3,値4,値5,値6\r\n";
    for (std::size_t w = 0; w < example_stages.size(); ++w) {
        for (std::size_t r = 0; r < example_stages[w].size(); ++r) {
            csv += std::to_string(w + 1) + "," + std::string(example_stages[w][r]) + "," +
                   std::to_string(1000 * w + r);
            for (std::size_t v = 1; v <= 6; ++v) csv += "," + std::to_string(w + r + v);
            csv += "\r\n";
        }
    }
    const text::cp932::FromUtf8 table = text::cp932::from_utf8(csv);
    if (table.ill_formed || table.unencodable) {
        throw std::logic_error("an example stage name has no Shift-JIS form");
    }
    return table.bytes;
}

}  // namespace

int main(int argc, char** argv) {
    const std::map<std::string, std::function<synth::InputSet(std::size_t)>> shapes = {
        {"--palette", [](std::size_t n) { return synth::large_input_set(n << 20); }},
        {"--spread", [](std::size_t n) { return synth::spread_input_set(n << 20); }},
        {"--default-template",
         [](std::size_t n) { return synth::default_template_input_set(n << 10); }},
        {"--uncovered", [](std::size_t n) { return synth::uncovered_input_set(n); }},
        {"--long-progress", [](std::size_t n) { return synth::long_progress_input_set(n); }},
    };
    const auto shape = argc == 4 ? shapes.find(argv[2]) : shapes.end();
    if (argc != 2 && shape == shapes.end()) {
        std::cerr << "usage: make-examples FOLDER [--palette MB | --spread MB | "
                     "--default-template KB | --uncovered N | --long-progress N]\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    synth::InputSet set;
    if (argc == 4) {
        set = shape->second(std::stoul(argv[3]));
    } else {
        synth::TableSpec example;
        example.rows_per_world.clear();
        for (const auto& world : example_stages) {
            example.rows_per_world.push_back(static_cast<int>(world.size()));
        }
        set = synth::input_set(example);
        set.table_csv = example_table();
    }
    for (const auto& file : synth::input_files(set)) {
        std::ofstream out(folder / std::filesystem::path(file.name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.bytes.data()),
                  static_cast<std::streamsize>(file.bytes.size()));
        if (!out) {
            std::cerr << "make-examples: cannot write into " << folder.string() << "\n";
            return 1;
        }
    }
    return 0;
}
