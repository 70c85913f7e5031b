#include "generator/palette.hpp"

#include <algorithm>
#include <variant>

#include "generator/counter_numbers.hpp"

namespace generator {

using formats::CharacterRecord;
using formats::Payload19;
using formats::Payload20;
using formats::Payload22;

namespace {

std::size_t round_up(std::size_t n) { return (n + world_block - 1) / world_block * world_block; }

// Flow 0, commands 1 and 18 carry either layout; each has its own place for the number.
void set_row_value(formats::Payload& payload, std::size_t index_19, std::size_t index_22,
                   std::int32_t value) {
    if (auto* p = formats::payload_if<Payload19>(&payload)) p->ints[index_19] = value;
    if (auto* p = formats::payload_if<Payload22>(&payload)) p->ints[index_22] = value;
}

void make_stage_character(CharacterRecord& c, const table::SystemTableRow& row, std::size_t world,
                          std::int32_t page_position) {
    c.name = row.name;
    c.variant_number = low16(c.variant_number + static_cast<std::int32_t>((world + 1) % 10) - 1);

    auto& flow0 = c.flows[0].commands;
    auto& place = formats::payload_as<Payload20>(flow0[0].payload);
    place.shorts[1] = low16((5 * page_position - 1) / 2);  // the integer part of p × 2.5 − 0.5
    place.shorts[3] = low16((page_position - 1) % 2 * 16);

    std::int32_t sum = 0;
    for (std::int32_t v : row.values) sum = add32(sum, v);
    set_row_value(flow0[1].payload, 7, 5, add32(row.number, 100));
    set_row_value(flow0[18].payload, 3, 1, sum);

    c.flows[13].conditions[0].counter_number = low16(add32(row.number, 400));
    c.flows[13].conditions[1].counter_number = low16(add32(row.number, 600));
    c.flows[15].conditions[0].counter_number = low16(add32(row.number, 400));
}

}  // namespace

std::size_t palette_size_needed(const table::SystemTable& table) {
    std::size_t slots = first_stage_slot;
    for (const auto& rows : table.rows_by_world) slots += round_up(rows.size());
    return std::max<std::size_t>(slots, last_filled_slot + 1);
}

FirstSlots generate_palette(formats::Stage& stage, const CharacterRecord& stage_template,
                            const CharacterRecord& default_template,
                            const table::SystemTable& table) {
    auto& palette = stage.palettes.characters.elements;
    FirstSlots first_slots{};
    std::size_t s = first_stage_slot;
    for (std::size_t w = 0; w < table::world_count; ++w) {
        first_slots[w] = static_cast<std::int32_t>(s);
        std::int32_t page_position = 1;
        for (const table::SystemTableRow& row : table.rows_by_world[w]) {
            palette[s] = stage_template;
            make_stage_character(palette[s], row, w, page_position);
            page_position = page_position == 4 ? 1 : page_position + 1;
            ++s;
        }
        for (; s % world_block != 0; ++s) palette[s] = default_template;
    }
    for (; s <= last_filled_slot; ++s) palette[s] = default_template;
    return first_slots;
}

}  // namespace generator
