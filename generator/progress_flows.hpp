// The progress character (palette slot 1): its flow list is rebuilt so that it pages through
// each world's stage characters four to a page and steps from world to world.
#pragma once

#include <cstddef>
#include <vector>

#include "formats/flow.hpp"
#include "formats/stage.hpp"
#include "generator/palette.hpp"
#include "generator/template_shapes.hpp"
#include "table/system_table.hpp"

namespace generator {

struct FlowTemplates {
    formats::FlowRecord first_page;
    formats::FlowRecord next_world;
    formats::FlowRecord next_page;
    formats::FlowRecord previous_page;
};

// The number of pages of a world with `rows` rows.
std::size_t page_count(std::size_t rows);

// Where the rebuilt list keeps base flows 22 and 23, behind the first-page flows of the worlds,
// and where its navigation flows begin.
inline constexpr std::size_t rebuilt_kept_at =
    progress_character::first_pages_from + table::world_count;
inline constexpr std::size_t rebuilt_navigation_at =
    rebuilt_kept_at + (progress_character::navigation_from - progress_character::first_pages_to);

// The number of navigation flows that the rebuilt list holds for `table`.
std::size_t navigation_flow_count(const table::SystemTable& table);

// The flows that generation makes from the templates: each world's first-page flow, and the
// navigation flows in the order they stand in the list.
struct ProgressFlows {
    std::vector<formats::FlowRecord> first_pages;
    std::vector<formats::FlowRecord> navigation;
};
ProgressFlows make_progress_flows(const FirstSlots& first_slots, const table::SystemTable& table,
                                  const FlowTemplates& templates);

// Rebuilds the flow list in place; the inputs must have the shapes that check_inputs verifies.
void rebuild_progress_flows(formats::Stage& stage, const FirstSlots& first_slots,
                            const table::SystemTable& table, const FlowTemplates& templates);

}  // namespace generator
