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
        slots_moved,     // the first slots of worlds `world` to `last_world` moved by as many
                         // slots, as the same earlier worlds grew or shrank: world `world`'s
                         // from `old_value` to `new_value`
        removed,         // `name`, at `place` of the old world
        moved,           // `name`, from place `from_place` of world `from_world`; the same world
                         // when only its place changed
        added,           // `name`
        renamed,         // `old_name` to `name`, the same number; and `moved` too
        renumbered,      // `name`: number `old_value` to `new_value`; and `moved` too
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
    std::size_t last_world = 0;
    // A row renamed or renumbered that moved in the same edit, from place `from_place` of world
    // `from_world`.
    bool moved = false;
    bool operator==(const Change&) const = default;
};
using Changes = std::vector<Change>;

// The most table cells that matching two layouts' rows may fill, all worlds together: a bound of
// the matching's memory (two bytes a cell) and of its time. The rows that both lists of a world
// begin or end with fill none.
inline constexpr std::size_t matching_cells = std::size_t{1} << 23;

// The changes from `old` to `now`, by world, then by place. In each world these rows stay: those
// that both lists begin and end with; between them, a row at the same place in both that keeps
// its name and number, or keeps one of them while the other lists no row of its name and number;
// and, between those, a longest common subsequence of (name, number) pairs. Of the rows left, a
// row gone from one place whose pair came at another (in any world) moved; rows gone and come
// between the same rows that stay, then anywhere, that share their name or their number were
// renamed or renumbered (and, when not between the same rows nor at the same place, moved); the
// rest were removed or added. Every row that stays or was paired whose sum differs has its values
// changed. Worlds in a row whose first slots moved by as many slots are one change. None when
// matching the rows would fill more than matching_cells.
std::optional<Changes> compare_layouts(const Layout& old, const Layout& now);

}  // namespace generator
