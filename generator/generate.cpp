#include "generator/generate.hpp"

#include <algorithm>
#include <cstddef>
#include <new>
#include <optional>
#include <utility>

#include "generator/differences_elsewhere.hpp"
#include "generator/input_checks.hpp"
#include "generator/layout_recovery.hpp"

namespace generator {

using formats::CharacterRecord;
using formats::Element;

std::vector<ShapeProblem> generate(Inputs& in) {
    std::vector<ShapeProblem> problems = check_inputs(in);
    if (!problems.empty()) return problems;
    const FirstSlots first_slots =
        generate_palette(in.base, in.stage_template, in.default_template, in.table);
    rebuild_progress_flows(in.base, first_slots, in.table, in.flows);
    return problems;
}

std::vector<Element<CharacterRecord>> characters_to_overwrite(const Inputs& inputs) {
    const auto& palette = inputs.base.palettes.characters.elements;
    const std::size_t from = last_filled_slot + 1;
    const std::size_t to = std::min(palette_size_needed(inputs.table), palette.size());
    if (to <= from) return {};
    return std::vector<Element<CharacterRecord>>(
        palette.begin() + static_cast<std::ptrdiff_t>(from),
        palette.begin() + static_cast<std::ptrdiff_t>(to));
}

Comparison compare_outputs(const formats::Stage& old_output, const Inputs& generated,
                           std::span<const Element<CharacterRecord>> overwritten) {
    using Outcome = Comparison::Outcome;
    try {
        const std::optional<Layout> was = recover_layout(old_output);
        const std::optional<Layout> now = recover_layout(generated.base);
        if (!was || !now) return {.outcome = Outcome::not_generated};
        std::optional<Changes> changes = compare_layouts(*was, *now);
        if (!changes) return {.outcome = Outcome::beyond_bounds};
        return {.changes = std::move(*changes),
                .differs_elsewhere = differs_elsewhere(old_output, *was, generated, overwritten)};
    } catch (const std::bad_alloc&) {
        return {.outcome = Outcome::beyond_bounds};
    }
}

}  // namespace generator
