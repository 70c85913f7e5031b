#include "generator/palette.hpp"

#include <algorithm>
#include <variant>

#include "generator/counter_numbers.hpp"
#include "generator/template_shapes.hpp"

namespace generator {

using formats::CharacterRecord;
using formats::Payload19;
using formats::Payload20;
using formats::Payload22;

namespace {

// The row commands carry either layout; each has its own place for the value.
void set_row_value(formats::Payload& payload, std::size_t index_19, std::size_t index_22,
                   std::int32_t value) {
    if (auto* p = formats::payload_if<Payload19>(&payload)) p->ints[index_19] = value;
    if (auto* p = formats::payload_if<Payload22>(&payload)) p->ints[index_22] = value;
}

// The stage template with the flows that no row edits held as one shared encoding each, so that
// a stage character copies only the flows its row edits as records.
CharacterRecord with_shared_flows(const CharacterRecord& stage_template) {
    namespace shape = generator::stage_template;
    CharacterRecord shared = stage_template;
    for (std::size_t f = 0; f < shared.flows.size(); ++f) {
        if (f == 0 || f == shape::counters_flow || f == shape::damage_flow) continue;
        shared.flows[f] = formats::shared_element(shared.flows[f].record());
    }
    return shared;
}

}  // namespace

CharacterRecord stage_character(const CharacterRecord& stage_template,
                                const table::SystemTableRow& row, std::size_t world,
                                std::size_t place) {
    namespace shape = generator::stage_template;
    const auto page_position = static_cast<std::int32_t>(place % rows_per_page) + 1;
    CharacterRecord c = stage_template;
    c.name = row.name;
    c.variant_number = low16(c.variant_number + variant_step(world));

    auto& flow0 = c.flows[0].record().commands;
    auto& position = formats::payload_as<Payload20>(flow0[shape::place_command].payload);
    position.shorts[1] = low16((5 * page_position - 1) / 2);  // the integer part of p × 2.5 − 0.5
    position.shorts[3] = low16((page_position - 1) % 2 * 16);

    std::int32_t sum = 0;
    for (std::int32_t v : row.values) sum = add32(sum, v);
    set_row_value(flow0[shape::row_counter_command].payload, shape::row_counter_in_19,
                  shape::row_counter_in_22, add32(row.number, row_counter_offset));
    set_row_value(flow0[shape::row_sum_command].payload, shape::row_sum_in_19, shape::row_sum_in_22,
                  sum);

    const std::int16_t damage = low16(add32(row.number, damage_counter_offset));
    auto& counters = c.flows[shape::counters_flow].record().conditions;
    counters[0].counter_number = damage;
    counters[1].counter_number = low16(add32(row.number, time_counter_offset));
    c.flows[shape::damage_flow].record().conditions[0].counter_number = damage;
    return c;
}

FirstSlots first_slots(const table::SystemTable& table) {
    FirstSlots first{};
    std::size_t s = first_stage_slot;
    for (std::size_t w = 0; w < table::world_count; ++w) {
        first[w] = static_cast<std::int32_t>(s);
        s += world_slots(table.rows_by_world[w].size());
    }
    return first;
}

std::size_t palette_size_needed(const table::SystemTable& table) {
    std::size_t slots = first_stage_slot;
    for (const auto& rows : table.rows_by_world) slots += world_slots(rows.size());
    return std::max<std::size_t>(slots, last_filled_slot + 1);
}

FirstSlots generate_palette(formats::Stage& stage, const CharacterRecord& stage_template,
                            const CharacterRecord& default_template,
                            const table::SystemTable& table) {
    auto& palette = stage.palettes.characters.elements;
    // Every default slot copies one encoding of the template.
    const formats::Element<CharacterRecord> filler = formats::shared_element(default_template);
    const CharacterRecord shared_template = with_shared_flows(stage_template);
    std::size_t s = first_stage_slot;
    for (std::size_t w = 0; w < table::world_count; ++w) {
        const auto& rows = table.rows_by_world[w];
        for (std::size_t r = 0; r < rows.size(); ++r, ++s)
            palette[s] = stage_character(shared_template, rows[r], w, r);
        for (; s % world_block != 0; ++s) palette[s] = filler;
    }
    for (; s <= last_filled_slot; ++s) palette[s] = filler;
    return first_slots(table);
}

}  // namespace generator
