// The layout that generation wrote into a stage, read back from the stage itself: which rows of
// the system table each world holds, in their order, and in which slots.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/stage.hpp"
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

}  // namespace generator
