// The generator's face: what a run loads, generation itself, the problems that stop it, and what
// the new output changed in the game against the old one. A caller needs nothing else of
// generator/: the slots that a report names and the changes' values come with it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "formats/character.hpp"
#include "formats/element.hpp"
#include "formats/stage.hpp"
#include "generator/palette.hpp"
#include "generator/progress_flows.hpp"
#include "generator/row_matching.hpp"
#include "generator/template_shapes.hpp"
#include "table/system_table.hpp"

namespace generator {

// Everything a run loads, owned by the run.
struct Inputs {
    formats::Stage base;
    formats::CharacterRecord default_template;
    formats::CharacterRecord stage_template;
    table::SystemTable table;
    FlowTemplates flows;
};

// The inputs, as the members of Inputs, in the order a run reads them.
enum class Input : std::uint8_t {
    base_stage,
    default_template,
    stage_template,
    system_table,
    first_page,
    next_world,
    next_page,
    previous_page,
};
inline constexpr std::size_t input_count = 8;

// The palette characters of the base stage that generation rewrites in place (the progress
// character): read into records at once, they are walked once.
inline constexpr std::array rewritten_characters = {progress_character::slot};

// What in an input a problem is about.
struct Subject {
    enum class Kind : std::uint8_t {
        template_character,  // the character of a character file
        progress_character,  // palette character 1 of the base stage
        flow,                // flow `flow` of the template character
        progress_flow,       // flow `flow` of the progress character
        template_flow,       // the flow of a flow file
    };
    Kind kind = Kind::template_character;
    std::size_t flow = 0;
    bool operator==(const Subject&) const = default;
};

// A shape that generation relies on and an input lacks. A problem is a value: which input, what
// in it, and the numbers; the program words it.
struct ShapeProblem {
    enum class Kind : std::uint8_t {
        palette_too_small,   // `actual` slots, `needed` slots; `world_rows` each world's rows
        too_few_flows,       // `actual` of `needed`
        too_few_commands,    // `actual` of `needed`
        too_few_conditions,  // `actual` of `needed`
        wrong_command,       // command `command` has number `number`, not `wanted` (or `other`)
        world_without_rows,  // `world`, from 1
    };
    Kind kind = Kind::too_few_flows;
    Input input = Input::base_stage;
    Subject subject;
    std::size_t actual = 0;
    std::size_t needed = 0;
    std::size_t command = 0;
    std::int32_t number = 0;
    std::int8_t wanted = 0;
    std::optional<std::int8_t> other;
    std::size_t world = 0;
    std::array<std::size_t, table::world_count> world_rows{};
    bool operator==(const ShapeProblem&) const = default;
};

// Checks the inputs and, when they hold, generates the output stage in `inputs.base`. Returns
// the problems found by the checks, in the order of the inputs (and then changes nothing).
std::vector<ShapeProblem> generate(Inputs& inputs);

// The base stage's characters that generation will overwrite beyond slot 215, in slot order
// (none when the table's rows end before slot 216): the only part of the base stage that the
// generated stage does not show. Taken before generation, for compare_outputs; the elements
// share the base stage's bytes.
std::vector<formats::Element<formats::CharacterRecord>> characters_to_overwrite(
    const Inputs& inputs);

// What comparing the old output with the new one found.
struct Comparison {
    enum class Outcome : std::uint8_t {
        compared,
        not_generated,  // the old output is not a stage that this program could have made
        beyond_bounds,  // its rows could not be matched within the bounds of memory and time
    };
    Outcome outcome = Outcome::compared;
    Changes changes{};               // in their order: by world, then by place
    bool differs_elsewhere = false;  // beyond what the rows set (an edit, a changed template)
    bool operator==(const Comparison&) const = default;
};

// What changed in the game from `old_output` to the stage generated in `generated` (the inputs
// after generate()), given what characters_to_overwrite took before generation: both layouts
// read back, their rows matched, and whether the outputs differ elsewhere too. Never fails: rows
// that would take more than matching_cells to match, or memory that runs out, make it
// beyond_bounds, and then nothing else is told.
Comparison compare_outputs(const formats::Stage& old_output, const Inputs& generated,
                           std::span<const formats::Element<formats::CharacterRecord>> overwritten);

}  // namespace generator
