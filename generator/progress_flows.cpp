#include "generator/progress_flows.hpp"

#include <algorithm>
#include <span>
#include <string>
#include <variant>

#include "generator/counter_numbers.hpp"
#include "generator/counter_texts.hpp"

namespace generator {

using formats::FlowRecord;

namespace {

// Places in the templates' command lists.
constexpr std::size_t first_page_slot_commands = 5;
constexpr std::size_t page_flow_slot_commands = 7;

std::string& text_of(FlowRecord& flow, std::size_t command) {
    return formats::payload_as<formats::Payload19>(flow.commands[command].payload).text;
}

// Writes the slots of the page's rows into consecutive slot commands from `first_command`; each
// of the template's four slot commands without a row is removed, and so is the command after
// them.
void set_slot_commands(FlowRecord& flow, std::size_t first_command, std::int32_t first_slot,
                       std::size_t rows) {
    std::size_t n = first_command;
    for (std::size_t j = 0; j < rows_per_page; ++j) {
        if (j < rows) {
            formats::payload_as<formats::Payload14>(flow.commands[n].payload).short_8 =
                low16(add32(first_slot, static_cast<std::int32_t>(j)));
            ++n;
        } else {
            formats::erase_command(flow, n);
        }
    }
    formats::erase_command(flow, n);
}

struct Page {
    Rows rows;
    std::int32_t first_slot;  // palette slot of the page's first row
};

Page page_of(const FirstSlots& first_slots, const table::SystemTable& table, std::size_t w,
             std::size_t k) {
    const auto& rows = table.rows_by_world[w];
    const std::size_t first = k * rows_per_page;
    const std::size_t count = std::min(rows_per_page, rows.size() - first);
    return {Rows(rows).subspan(first, count),
            add32(first_slots[w], static_cast<std::int32_t>(first))};
}

FlowRecord first_page_flow(const FlowTemplates& templates, const Page& page, std::size_t w,
                           std::int32_t world_sum) {
    FlowRecord flow = templates.first_page;
    flow.conditions[1].value = static_cast<std::int32_t>(w + 1);
    compose_row_text(text_of(flow, 0), page.rows);
    compose_o_counter_text(text_of(flow, 1), page.rows);
    compose_spacer_text(text_of(flow, 2), page.rows.size());
    compose_rule_text(text_of(flow, 3), page.rows.size());
    compose_world_heading(text_of(flow, 4), w, world_sum);
    set_slot_commands(flow, first_page_slot_commands, page.first_slot, page.rows.size());
    return flow;
}

FlowRecord next_world_flow(const FlowTemplates& templates, std::size_t w) {
    FlowRecord flow = templates.next_world;
    flow.conditions[1].value = static_cast<std::int32_t>(w + 1);
    flow.conditions[2].counter_number = low16(static_cast<std::int32_t>(301 + w));
    return flow;
}

// Next-page flows show page k and go back to k − 1; previous-page flows show page k and come
// from k + 1. They carry the same texts with the spacer and the o-counter text swapped.
FlowRecord page_flow(const FlowRecord& page_template, bool next, const Page& page, std::size_t w,
                     std::size_t k) {
    FlowRecord flow = page_template;
    flow.conditions[1].value = static_cast<std::int32_t>(w + 1);
    flow.conditions[2].value = static_cast<std::int32_t>(next ? k - 1 : k + 1);
    compose_row_text(text_of(flow, 3), page.rows);
    compose_spacer_text(text_of(flow, next ? 4 : 5), page.rows.size());
    compose_o_counter_text(text_of(flow, next ? 5 : 4), page.rows);
    compose_rule_text(text_of(flow, 6), page.rows.size());
    set_slot_commands(flow, page_flow_slot_commands, page.first_slot, page.rows.size());
    return flow;
}

}  // namespace

std::size_t page_count(std::size_t rows) { return (rows + rows_per_page - 1) / rows_per_page; }

void rebuild_progress_flows(formats::Stage& stage, const FirstSlots& first_slots,
                            const table::SystemTable& table, const FlowTemplates& templates) {
    auto& list = stage.palettes.characters.elements[progress_slot].flows;
    formats::erase_flows(list, 24, 103);
    formats::erase_flows(list, 7, 22);
    compose_grand_total_text(text_of(list[2], 3), table.grand_total);

    std::size_t i = 7;
    for (std::size_t w = 0; w < table::world_count; ++w) {
        const FlowRecord flow =
            first_page_flow(templates, page_of(first_slots, table, w, 0), w, table.world_sums[w]);
        formats::insert_flow(list, i++, flow);
    }
    i += 2;  // behind base flows 22 and 23

    for (std::size_t w = 0; w < table::world_count; ++w) {
        const std::size_t pages = page_count(table.rows_by_world[w].size());
        if (w + 1 < table::world_count)
            formats::insert_flow(list, i++, next_world_flow(templates, w));
        for (std::size_t k = 1; k < pages; ++k) {
            const FlowRecord flow =
                page_flow(templates.next_page, true, page_of(first_slots, table, w, k), w, k);
            formats::insert_flow(list, i++, flow);
        }
        for (std::size_t k = 0; k + 1 < pages; ++k) {
            const FlowRecord flow =
                page_flow(templates.previous_page, false, page_of(first_slots, table, w, k), w, k);
            formats::insert_flow(list, i++, flow);
        }
    }
}

}  // namespace generator
