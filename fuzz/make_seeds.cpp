// Writes the seed corpora of the fuzz targets, made by the builder of synthetic inputs.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "tests/builder.hpp"

namespace {

void write(const std::filesystem::path& path, const synth::Bytes& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

synth::Bytes text_bytes(const std::string& s) { return synth::Bytes(s.begin(), s.end()); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make-fuzz-seeds FOLDER\n";
        return 2;
    }
    const std::filesystem::path root = argv[1];
    std::vector<synth::CommandSpec> every;
    for (int n : synth::covered_command_numbers()) every.push_back({n, "t"});

    synth::StageSpec small;
    small.text_a = "a";
    small.records_a = 1;
    small.palette = {{"c", {{"f", 1, 1, every}}}};
    small.items = {{"i", {2, 3}}};
    small.numbered_records_a = 1;
    small.numbered_characters = {{"n", {{"g", 1, 0, {{19, "m"}}}}}};
    small.numbered_items = {{"j", {3}}};
    small.records_b = 1;
    small.slot_texts = {"s", "", std::string(99, 'x')};
    write(root / "stage" / "small", synth::stage_file(small));

    const synth::InputSet set = synth::input_set({});
    const auto files = synth::input_files(set);
    write(root / "stage" / "generator-base", files[0].bytes);
    write(root / "run" / "generator-base", files[0].bytes);
    write(root / "character" / "default", files[1].bytes);
    write(root / "character" / "stage-template", files[2].bytes);
    write(root / "character" / "every-command", synth::character_file({"e", {{"f", 2, 2, every}}}));
    for (std::size_t i = 4; i < 8; ++i) write(root / "flow" / std::to_string(i), files[i].bytes);
    write(root / "flow" / "every-command", synth::flow_file({"f", 2, 2, every}));
    write(root / "table" / "generator", files[3].bytes);
    write(root / "table" / "quoted",
          text_bytes("h\r\n1,\"a,\"\"b\"\"\",1, 2 ,-3\r\n10,\x83\x5C,5,,,,,,6,,\n"));
    // ス with full-width digits, a thousands separator and CR line ends, in UTF-8 with its mark
    // and in code page 932.
    write(
        root / "table" / "utf8-mark",
        text_bytes("\xEF\xBB\xBFh\r1,\xE3\x82\xB9,\xEF\xBC\x91\xEF\xBC\x92,\"1,000\",-\xEF\xBC\x95"
                   "\r,,,\r2,\xE3\x80\x9C\r"));
    write(
        root / "table" / "shift-jis-forms",
        text_bytes("h\r1,\x83\x58,\x82\x50\x82\x51,\"1,000\",\x81\x7C\x82\x54\r,,,\r2,\x81\x60\r"));
    return 0;
}
