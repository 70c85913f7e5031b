// The summary's lines on what a run changed in the game: the changes against the output it
// replaced, world by world, at most change_lines_shown of them unless every one is asked for;
// then whether the outputs differ elsewhere too. Or the one line that says the old output could
// not be compared.
#pragma once

#include <cstddef>
#include <vector>

#include "generator/generate.hpp"
#include "program/messages.hpp"

namespace program {

// The most change lines shown before the rest are counted in one line.
inline constexpr std::size_t change_lines_shown = 15;

// The line of one change.
Message change_line(const generator::Change& change);

// The lines to show, in order. `verbose`: every change, however many; `check`: said of what a
// run would do.
std::vector<Message> change_lines(const generator::Comparison& comparison, bool verbose,
                                  bool check = false);

}  // namespace program
