// What a run changes in the game. The layout that generation wrote into a stage is read back
// from the stage itself; two layouts are compared world by world as a line diff compares lines;
// and what else differs between two outputs is found by comparing the old output with what the
// inputs of now would give for its rows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/character.hpp"
#include "formats/element.hpp"
#include "formats/stage.hpp"
#include "generator/generate.hpp"
#include "table/system_table.hpp"

namespace generator {

// A stage character as generation made it from its table row.
struct LayoutRow {
    std::string name;         // code page 932
    std::int32_t number = 0;  // the row's number n: its counters are n + 100, n + 400, n + 600
    std::int32_t sum = 0;     // of the row's six values
    std::int32_t slot = 0;    // its palette slot
    bool operator==(const LayoutRow&) const = default;
};

// Each world's stage characters in their order: a row's world and its place in the world are
// where it stands here.
struct Layout {
    std::array<std::vector<LayoutRow>, table::world_count> worlds;
    bool operator==(const Layout&) const = default;
};

// The layout of a stage that generation made, read from what it wrote there: the slots that the
// progress character's page flows name, world by world and page by page (the flows' conditions
// and their spacer texts say which world and page each one lists, and how many rows), then, in
// each slot named, the stage character's name, its number (from its counter n + 100, checked
// against its counters n + 400 and n + 600) and its sum, whose variant numbers must step from
// world to world as generation sets them. None when the stage is not one that generation could
// have made. Only slot 1 and the slots named are parsed, into records that the stage does not
// keep.
std::optional<Layout> recover_layout(const formats::Stage& stage);

struct Change {
    enum class Kind : std::uint8_t {
        slots_moved,     // the world's first slot moved: `old_value` to `new_value`
        removed,         // `name`, at `place` of the old world
        moved,           // `name`, from place `from_place` of world `from_world`; the same world
                         // when only its place changed
        added,           // `name`
        renamed,         // `old_name` to `name`, the same number
        renumbered,      // `name`: number `old_value` to `new_value`
        values_changed,  // `name`: the sum of its values `old_value` to `new_value`
    };
    Kind kind = Kind::added;
    std::size_t world = 0;  // from 0: the world the row is in (`removed`: was in)
    std::size_t place = 0;  // from 0: its place there; 0 for `slots_moved`
    // Initialised, so that a change names only the fields its kind uses.
    std::string name{};  // code page 932
    std::string old_name{};
    std::int32_t old_value = 0;
    std::int32_t new_value = 0;
    std::size_t from_world = 0;
    std::size_t from_place = 0;
    bool operator==(const Change&) const = default;
};
using Changes = std::vector<Change>;

// The changes from `old` to `now`, by world, then by place. In each world the rows that a
// longest common subsequence of (name, number) pairs matches stay; of the others, a row gone
// from one place whose pair came at another (in any world) moved; rows gone and come between
// the same matched rows that share their name or their number were renamed or renumbered; the
// rest were removed or added. Every row matched whose sum differs has its values changed.
Changes compare_layouts(const Layout& old, const Layout& now);

// The base stage's characters that generation will overwrite beyond slot 215, in slot order
// (none when the table's rows end before slot 216): the only part of the base stage that the
// generated stage does not show. Taken before generation; the elements share the base stage's
// bytes.
std::vector<formats::Element<formats::CharacterRecord>> characters_to_overwrite(
    const Inputs& inputs);

// Whether the old output differs from what generation gives for its rows with the inputs of
// now: the progress character beyond what the rows set, the filler slots, the stage characters
// beyond their rows' fields, slots 0 to 31 and those beyond the generated ones, any other part
// of the stage. `old_layout` is the old output's recovered layout; `generated` the inputs after
// generate() (its `base` the new stage); `overwritten` what characters_to_overwrite gave before
// generation. Elements in bytes are compared by their bytes, and those parsed go into records
// that the stage does not keep.
bool differs_elsewhere(const formats::Stage& old_output, const Layout& old_layout,
                       const Inputs& generated,
                       std::span<const formats::Element<formats::CharacterRecord>> overwritten);

}  // namespace generator
