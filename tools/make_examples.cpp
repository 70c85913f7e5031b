// Writes the example input set (synthetic, made by the test builder) into a folder; with a shape
// and a size, an input set for timing runs:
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
#include <string>

#include "tests/builder.hpp"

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
    synth::TableSpec example;
    example.rows_per_world = {4, 5, 8, 9, 12, 6, 10, 4, 7, 13};
    const synth::InputSet set =
        argc == 4 ? shape->second(std::stoul(argv[3])) : synth::input_set(example);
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
