#include "generator/generate.hpp"

#include "generator/input_checks.hpp"

namespace generator {

std::vector<ShapeProblem> generate(Inputs& in) {
    std::vector<ShapeProblem> problems = check_inputs(in);
    if (!problems.empty()) return problems;
    const FirstSlots first_slots =
        generate_palette(in.base, in.stage_template, in.default_template, in.table);
    rebuild_progress_flows(in.base, first_slots, in.table, in.flows);
    return problems;
}

}  // namespace generator
