// Writes the example input set (synthetic, made by the test builder) into a folder.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "tests/builder.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make-examples FOLDER\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    synth::TableSpec spec;
    spec.rows_per_world = {4, 5, 8, 9, 12, 6, 10, 4, 7, 13};
    for (const auto& file : synth::input_files(synth::input_set(spec))) {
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
