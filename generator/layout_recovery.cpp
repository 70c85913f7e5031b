#include "generator/layout_recovery.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "formats/element.hpp"
#include "generator/counter_numbers.hpp"
#include "generator/counter_texts.hpp"
#include "generator/palette.hpp"
#include "generator/progress_flows.hpp"
#include "generator/template_shapes.hpp"

namespace generator {

using formats::CharacterRecord;
using formats::Element;
using formats::FlowRecord;
using formats::record_of;

namespace {

namespace progress = progress_character;

const std::string* text_in(const FlowRecord& flow, std::size_t command) {
    if (command >= flow.commands.size()) return nullptr;
    const formats::CommandRecord& c = flow.commands[command];
    if (c.command_number != message_command) return nullptr;
    const auto* payload = formats::payload_if<formats::Payload19>(&c.payload);
    return payload ? &payload->text : nullptr;
}

// The rows of a page, as the spacer text that generation composed for it counts them; 0 when
// the text is no such spacer.
std::size_t spacer_rows(const std::string& text) {
    static const std::array<std::string, rows_per_page> spacers = [] {
        std::array<std::string, rows_per_page> all;
        for (std::size_t k = 0; k < rows_per_page; ++k) compose_spacer_text(all[k], k + 1);
        return all;
    }();
    for (std::size_t k = 0; k < rows_per_page; ++k) {
        if (text == spacers[k]) return k + 1;
    }
    return 0;
}

// A page that a flow lists: the slots that its slot commands name, one per row.
using Page = std::vector<std::int16_t>;

// The page that `flow` lists: its text commands where generation put them, the spacer text
// `spacer` among them, and a slot command per row from `slots.first`.
std::optional<Page> page_in(const FlowRecord& flow, const CommandRun& texts, std::size_t spacer,
                            const CommandRun& slots) {
    for (std::size_t c = texts.first; c <= texts.last(); ++c) {
        if (!text_in(flow, c)) return std::nullopt;
    }
    const std::size_t rows = spacer_rows(*text_in(flow, spacer));
    if (rows == 0) return std::nullopt;
    Page page;
    for (std::size_t c = slots.first; c < slots.first + rows; ++c) {
        if (c >= flow.commands.size() || flow.commands[c].command_number != slot_command)
            return std::nullopt;
        const auto* payload = formats::payload_if<formats::Payload14>(&flow.commands[c].payload);
        if (!payload) return std::nullopt;
        page.push_back(slot_of(*payload));
    }
    return page;
}

// Whether condition 1 of `flow` holds world w's number, and condition 2 (when `neighbour` is
// given) the value `neighbour`.
bool in_world(const FlowRecord& flow, std::size_t w, std::optional<std::int32_t> neighbour) {
    const std::size_t needed = (neighbour ? neighbour_condition : world_condition) + 1;
    if (flow.conditions.size() < needed) return false;
    if (flow.conditions[world_condition].value != static_cast<std::int32_t>(w + 1)) return false;
    return !neighbour || flow.conditions[neighbour_condition].value == *neighbour;
}

bool is_next_world_flow(const FlowRecord& flow, std::size_t w) {
    return flow.conditions.size() >= next_world::conditions_needed &&
           flow.conditions[world_condition].value == static_cast<std::int32_t>(w + 1) &&
           flow.conditions[neighbour_condition].counter_number ==
               low16(add32(next_world::first_world_counter, static_cast<std::int32_t>(w)));
}

// The slots that the first-page flows name: the first page of each world.
bool first_page_slots(const std::vector<Element<FlowRecord>>& flows,
                      std::array<Page, table::world_count>& slots, FlowRecord& scratch) {
    for (std::size_t w = 0; w < table::world_count; ++w) {
        const FlowRecord& f = record_of(flows[progress::first_pages_from + w], scratch);
        if (!in_world(f, w, std::nullopt)) return false;
        auto page = page_in(f, first_page::texts, first_page::spacer_text, first_page::slots);
        if (!page) return false;
        slots[w] = std::move(*page);
    }
    return true;
}

// World w's navigation flows from flow `i` on, which they leave behind them: its next-world
// flow (but the last world's), its next-page flows for pages 1 on, each but the last of four
// rows, whose slots follow `rows` (the first page's), and its previous-page flows, which list
// pages 0 on again and must name the same slots.
bool world_navigation(const std::vector<Element<FlowRecord>>& flows, std::size_t& i, std::size_t w,
                      Page& rows, FlowRecord& scratch) {
    const auto next = [&]() -> const FlowRecord* {
        return i < flows.size() ? &record_of(flows[i], scratch) : nullptr;
    };
    if (w + 1 < table::world_count) {
        const FlowRecord* f = next();
        if (!f || !is_next_world_flow(*f, w)) return false;
        ++i;
    }
    std::size_t pages = 1;
    for (bool full = rows.size() == rows_per_page; full; ++pages) {
        const FlowRecord* f = next();
        if (!f || !in_world(*f, w, static_cast<std::int32_t>(pages - 1))) break;
        auto page = page_in(*f, page_flows::texts, page_flows::next_spacer_text, page_flows::slots);
        if (!page) break;
        ++i;
        full = page->size() == rows_per_page;
        rows.insert(rows.end(), page->begin(), page->end());
    }
    for (std::size_t k = 0; k + 1 < pages; ++k, ++i) {
        const FlowRecord* f = next();
        if (!f || !in_world(*f, w, static_cast<std::int32_t>(k + 1))) return false;
        // A previous-page flow has the o-counter text where a next-page flow has the spacer.
        auto page =
            page_in(*f, page_flows::texts, page_flows::next_o_counter_text, page_flows::slots);
        const auto listed = rows.begin() + static_cast<std::ptrdiff_t>(k * rows_per_page);
        if (!page || page->size() != rows_per_page ||
            !std::equal(page->begin(), page->end(), listed)) {
            return false;
        }
    }
    return true;
}

// The slots that the progress character's flows name, world by world, row by row.
std::optional<std::array<Page, table::world_count>> named_slots(
    const std::vector<Element<FlowRecord>>& flows) {
    if (flows.size() < rebuilt_navigation_at) return std::nullopt;
    std::array<Page, table::world_count> slots;
    FlowRecord scratch;
    if (!first_page_slots(flows, slots, scratch)) return std::nullopt;
    std::size_t i = rebuilt_navigation_at;
    for (std::size_t w = 0; w < table::world_count; ++w) {
        if (!world_navigation(flows, i, w, slots[w], scratch)) return std::nullopt;
    }
    return slots;
}

// The value that generation writes into a row command of flow 0, of either layout.
std::optional<std::int32_t> row_value(const formats::Payload& payload, std::size_t in_19,
                                      std::size_t in_22) {
    if (const auto* p = formats::payload_if<formats::Payload19>(&payload)) return p->ints[in_19];
    if (const auto* p = formats::payload_if<formats::Payload22>(&payload)) return p->ints[in_22];
    return std::nullopt;
}

// The row that generation made a stage character from, when its fields agree with each other.
std::optional<LayoutRow> row_of(const CharacterRecord& c) {
    namespace shape = stage_template;
    if (c.flows.size() < shape::flows_needed) return std::nullopt;
    FlowRecord scratch;
    const auto& flow0 = record_of(c.flows[0], scratch).commands;
    if (flow0.size() < shape::flow0_commands_needed) return std::nullopt;
    const auto counter = row_value(flow0[shape::row_counter_command].payload,
                                   shape::row_counter_in_19, shape::row_counter_in_22);
    const auto sum = row_value(flow0[shape::row_sum_command].payload, shape::row_sum_in_19,
                               shape::row_sum_in_22);
    if (!counter || !sum) return std::nullopt;
    const std::int32_t number = add32(*counter, -row_counter_offset);
    const std::int16_t damage = low16(add32(number, damage_counter_offset));
    const std::int16_t time = low16(add32(number, time_counter_offset));

    const auto& counters = record_of(c.flows[shape::counters_flow], scratch).conditions;
    if (counters.size() < shape::counters_flow_conditions_needed ||
        counters[0].counter_number != damage || counters[1].counter_number != time) {
        return std::nullopt;
    }
    const auto& damage_conditions = record_of(c.flows[shape::damage_flow], scratch).conditions;
    if (damage_conditions.size() < shape::damage_flow_conditions_needed ||
        damage_conditions[0].counter_number != damage) {
        return std::nullopt;
    }
    return LayoutRow{c.name, number, *sum, 0};
}

}  // namespace

std::optional<Layout> recover_layout(const formats::Stage& stage) {
    const auto& palette = stage.palettes.characters.elements;
    if (palette.size() <= static_cast<std::size_t>(last_filled_slot)) return std::nullopt;
    CharacterRecord progress_scratch;
    const auto slots = named_slots(record_of(palette[progress::slot], progress_scratch).flows);
    if (!slots) return std::nullopt;

    Layout layout;
    std::int32_t first = first_stage_slot;
    std::optional<std::int16_t> first_variant;
    for (std::size_t w = 0; w < table::world_count; ++w) {
        const Page& named = (*slots)[w];
        if (static_cast<std::size_t>(first) + named.size() > palette.size()) return std::nullopt;
        for (std::size_t r = 0; r < named.size(); ++r) {
            const std::int32_t slot = first + static_cast<std::int32_t>(r);
            if (named[r] != low16(slot)) return std::nullopt;
            CharacterRecord scratch;
            const CharacterRecord& c = record_of(palette[static_cast<std::size_t>(slot)], scratch);
            auto row = row_of(c);
            if (!row) return std::nullopt;
            if (!first_variant) first_variant = low16(c.variant_number - variant_step(0));
            if (c.variant_number != low16(*first_variant + variant_step(w))) return std::nullopt;
            row->slot = slot;
            layout.worlds[w].push_back(std::move(*row));
        }
        first += static_cast<std::int32_t>(world_slots(named.size()));
    }
    // Generation fills the last world's block too.
    if (static_cast<std::size_t>(first) > palette.size()) return std::nullopt;
    return layout;
}

}  // namespace generator
