// The texts of the progress character's message commands: per-row counter readouts, spacers,
// rules, world headings and the grand total. Every fragment is Shift-JIS, byte for byte.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "table/system_table.hpp"

namespace generator {

using Rows = std::span<const table::SystemTableRow>;

// Each operation empties `target` and composes its text into it.
void compose_grand_total_text(std::string& target, std::int32_t grand_total);
void compose_row_text(std::string& target, Rows rows);
void compose_o_counter_text(std::string& target, Rows rows);
void compose_spacer_text(std::string& target, std::size_t lines);
void compose_rule_text(std::string& target, std::size_t rules);
void compose_world_heading(std::string& target, std::size_t world, std::int32_t world_sum);

}  // namespace generator
