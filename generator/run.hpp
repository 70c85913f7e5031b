// The run driver: loads every input from one folder, checks them, generates, and writes the
// output stage. It owns everything it loads for the length of the run.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "formats/stage.hpp"
#include "generator/input_checks.hpp"

namespace generator {

// Checks the loaded inputs and, when they hold, generates the output stage in `inputs.base`.
// Returns the problems found by the checks (and then changes nothing). The base stage may hold
// its elements as records or as checked bytes; generation asks only for the progress character.
std::vector<std::string> generate(Inputs& inputs);

// Runs the whole generation on the inputs in `folder` (the empty path is the working folder).
// Returns one line per problem, each naming its file; empty when the output was written.
// When anything fails, no file is created or changed.
std::vector<std::string> run_generation(const std::filesystem::path& folder);

}  // namespace generator
