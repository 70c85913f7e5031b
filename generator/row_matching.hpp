// Two layouts compared world by world, as a line diff compares lines: the rows that stay, and
// those added, removed, renamed, renumbered or moved, and the values that changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "generator/layout_recovery.hpp"

namespace generator {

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

// The most table cells that matching two layouts' rows may fill, all worlds together: a bound of
// the matching's memory (two bytes a cell) and of its time. The rows that both lists of a world
// begin or end with fill none.
inline constexpr std::size_t matching_cells = std::size_t{1} << 23;

// The changes from `old` to `now`, by world, then by place. In each world the rows that both
// lists begin and end with, and between them a longest common subsequence of (name, number)
// pairs, stay; of the others, a row gone from one place whose pair came at another (in any
// world) moved; rows gone and come between the same matched rows that share their name or their
// number were renamed or renumbered; the rest were removed or added. Every row matched whose sum
// differs has its values changed. None when matching the rows would fill more than
// matching_cells.
std::optional<Changes> compare_layouts(const Layout& old, const Layout& now);

}  // namespace generator
