// Writes the example input set (synthetic, made by the test builder) into a folder; with
// --base-megabytes N, an input set whose base stage is about N MB, for timing runs.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "tests/builder.hpp"

int main(int argc, char** argv) {
    const bool large = argc == 4 && std::string(argv[2]) == "--base-megabytes";
    if (argc != 2 && !large) {
        std::cerr << "usage: make-examples FOLDER [--base-megabytes N]\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    synth::TableSpec shape;
    shape.rows_per_world = {4, 5, 8, 9, 12, 6, 10, 4, 7, 13};
    const synth::InputSet set =
        large ? synth::large_input_set(std::stoul(argv[3]) << 20) : synth::input_set(shape);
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
