// The run driver: loads every input from one folder, checks them, generates, and writes the
// output stage. It owns everything it loads for the length of the run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "formats/stage.hpp"
#include "generator/input_checks.hpp"
#include "generator/output_file.hpp"

namespace generator {

// Checks the loaded inputs and, when they hold, generates the output stage in `inputs.base`.
// Returns the problems found by the checks (and then changes nothing).
std::vector<std::string> generate(Inputs& inputs);

// Reads the base stage as a run does: generation reads only the progress character and
// replaces whole characters from slot 32 on, so no other palette character is held; each is
// read and checked, and `palette` records where it stands in `file`.
formats::Stage read_base_stage(std::span<const std::uint8_t> file, formats::ListPlaces& palette);

// Writes the stage that `generate` made from a base stage read by read_base_stage, whose
// `file` must still be readable: the characters generation replaced are written from the
// records, the other palette characters are copied from the file.
void write_generated_stage(const Inputs& inputs, formats::ListPlaces& palette,
                           const formats::ByteSink& sink);

// Runs the whole generation on the inputs in `folder` (the empty path is the working folder).
// Returns one line per problem, each naming its file; empty when the output was written.
// When anything fails, no file is created or changed.
std::vector<std::string> run_generation(const std::filesystem::path& folder);

}  // namespace generator
