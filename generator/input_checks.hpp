// The shapes that generation relies on, checked before it starts, so that generation itself
// never touches a record that does not exist.
#pragma once

#include <vector>

#include "generator/generate.hpp"

namespace generator {

// Every problem, in the order of the inputs; empty when generation can go ahead.
std::vector<ShapeProblem> check_inputs(const Inputs& inputs);

}  // namespace generator
