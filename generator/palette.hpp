// Character palette generation: one stage character per system table row, world by world from
// slot 32, each world padded to a multiple of eight slots, the rest up to slot 215 filled with
// the default template.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "formats/character.hpp"
#include "formats/stage.hpp"
#include "table/system_table.hpp"

namespace generator {

inline constexpr std::int32_t first_stage_slot = 32;
inline constexpr std::int32_t last_filled_slot = 215;
inline constexpr std::size_t world_block = 8;

// The slots a world of `rows` rows takes: its rows rounded up to a whole block.
constexpr std::size_t world_slots(std::size_t rows) {
    return (rows + world_block - 1) / world_block * world_block;
}

// The palette index of each world's first stage character.
using FirstSlots = std::array<std::int32_t, table::world_count>;
FirstSlots first_slots(const table::SystemTable& table);

// What generation adds to the stage template's variant number in world `world` (from 0): 0 in
// world 1 up to 8 in world 9, and -1 in world 10.
constexpr std::int32_t variant_step(std::size_t world) {
    return static_cast<std::int32_t>((world + 1) % table::world_count) - 1;
}

// The number of palette characters that generating `table` needs.
std::size_t palette_size_needed(const table::SystemTable& table);

// What generation makes of the stage template for `row`, at place `place` (from 0) of world
// `world` (from 0).
formats::CharacterRecord stage_character(const formats::CharacterRecord& stage_template,
                                         const table::SystemTableRow& row, std::size_t world,
                                         std::size_t place);

// Fills the palette in place; the inputs must have the shapes that check_inputs verifies.
FirstSlots generate_palette(formats::Stage& stage, const formats::CharacterRecord& stage_template,
                            const formats::CharacterRecord& default_template,
                            const table::SystemTable& table);

}  // namespace generator
