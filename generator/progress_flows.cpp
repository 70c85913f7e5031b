/*
 * Makes flows by copying the four templates and filling in their conditions, texts and palette
 * slots, then splices them into the flow list of the progress character. A page_of result carries
 * the rows and the first slot of one page into the functions that fill a template.
 * make_progress_flows collects the results in list order, and rebuild_progress_flows moves the
 * base flows it keeps and puts the new ones between them. The size from navigation_flow_count must
 * match what make_progress_flows pushes, and the slots must come from the same table as the
 * palette.
 */
#include "generator/progress_flows.hpp"

#include <algorithm>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "generator/counter_numbers.hpp"
#include "generator/counter_texts.hpp"
#include "generator/template_shapes.hpp"

namespace generator {

using formats::FlowRecord;

namespace {

std::string& text_of(FlowRecord& flow, std::size_t command) {
    return formats::payload_as<formats::Payload19>(flow.commands[command].payload).text;
}

// Writes the slots of the page's rows into the template's slot commands, one per row; each of
// the slot commands without a row is removed, and so is the command after them.
void set_slot_commands(FlowRecord& flow, const CommandRun& slots, std::int32_t first_slot,
                       std::size_t rows) {
    // `n` moves on only past a command that stays, because erasing brings the next one to the same
    // index. With four slot commands, three rows and first slot 32, the commands get 32, 33 and 34
    // and the fourth is erased.
    std::size_t n = slots.first;
    for (std::size_t j = 0; j < slots.count; ++j) {
        if (j < rows) {
            slot_of(formats::payload_as<formats::Payload14>(flow.commands[n].payload)) =
                low16(add32(first_slot, static_cast<std::int32_t>(j)));
            ++n;
        } else {
            formats::erase_command(flow, n);
        }
    }
    // This runs for a full page too: `n` then stands just behind the last slot command.
    formats::erase_command(flow, n);
}

struct Page {
    Rows rows;
    std::int32_t first_slot;  // palette slot of the page's first row
};

Page page_of(const FirstSlots& first_slots, const table::SystemTable& table, std::size_t w,
             std::size_t k) {
    const auto& rows = table.rows_by_world[w];
    // For a world of 6 rows and four to a page, page 1 starts at row 4 and holds 2 rows, and its
    // first slot is the world's plus 4.
    const std::size_t first = k * rows_per_page;
    // `k` must not start past the last row, or the unsigned subtraction would wrap. Page 0 of an
    // empty world is fine and holds no rows.
    const std::size_t count = std::min(rows_per_page, rows.size() - first);
    return {Rows(rows).subspan(first, count),
            add32(first_slots[w], static_cast<std::int32_t>(first))};
}

FlowRecord first_page_flow(const FlowTemplates& templates, const Page& page, std::size_t w,
                           std::int32_t world_sum) {
    FlowRecord flow = templates.first_page;
    // Worlds count from 0 in the code and from 1 in the flow conditions.
    flow.conditions[world_condition].value = static_cast<std::int32_t>(w + 1);
    compose_row_text(text_of(flow, first_page::row_text), page.rows);
    compose_o_counter_text(text_of(flow, first_page::o_counter_text), page.rows);
    compose_spacer_text(text_of(flow, first_page::spacer_text), page.rows.size());
    compose_rule_text(text_of(flow, first_page::rule_text), page.rows.size());
    compose_world_heading(text_of(flow, first_page::heading_text), w, world_sum);
    // This step stays last: it erases commands, which would shift the index of a text standing
    // behind them.
    set_slot_commands(flow, first_page::slots, page.first_slot, page.rows.size());
    return flow;
}

FlowRecord next_world_flow(const FlowTemplates& templates, std::size_t w) {
    FlowRecord flow = templates.next_world;
    flow.conditions[world_condition].value = static_cast<std::int32_t>(w + 1);
    // World `w` steps on to the next one, so this is made for each world but the last.
    flow.conditions[neighbour_condition].counter_number =
        low16(add32(next_world::first_world_counter, static_cast<std::int32_t>(w)));
    return flow;
}

// Next-page flows show page k and go back to k − 1; previous-page flows show page k and come
// from k + 1. They carry the same texts with the spacer and the o-counter text swapped.
FlowRecord page_flow(const FlowRecord& page_template, bool next, const Page& page, std::size_t w,
                     std::size_t k) {
    FlowRecord flow = page_template;
    flow.conditions[world_condition].value = static_cast<std::int32_t>(w + 1);
    // Next-page flows start at page 1, so `k - 1` does not go below 0. Page 2 reached forwards
    // tests for 1, reached backwards for 3.
    flow.conditions[neighbour_condition].value = static_cast<std::int32_t>(next ? k - 1 : k + 1);
    // The index names describe the next-page template; a previous-page flow uses each of the two
    // places for the other text.
    const std::size_t spacer =
        next ? page_flows::next_spacer_text : page_flows::next_o_counter_text;
    const std::size_t o_counter =
        next ? page_flows::next_o_counter_text : page_flows::next_spacer_text;
    compose_row_text(text_of(flow, page_flows::row_text), page.rows);
    compose_spacer_text(text_of(flow, spacer), page.rows.size());
    compose_o_counter_text(text_of(flow, o_counter), page.rows);
    compose_rule_text(text_of(flow, page_flows::rule_text), page.rows.size());
    set_slot_commands(flow, page_flows::slots, page.first_slot, page.rows.size());
    return flow;
}

}  // namespace

// Rounds up: 4 rows make one page, 5 make two, and 0 rows make none.
std::size_t page_count(std::size_t rows) { return (rows + rows_per_page - 1) / rows_per_page; }

std::size_t navigation_flow_count(const table::SystemTable& table) {
    std::size_t n = 0;
    for (std::size_t w = 0; w < table::world_count; ++w) {
        const std::size_t pages = page_count(table.rows_by_world[w].size());
        // A world of 9 rows has 3 pages, so two next-page and two previous-page flows, plus one
        // step to the next world. The test for 0 pages keeps the unsigned `pages - 1` from
        // wrapping.
        n += (w + 1 < table::world_count ? 1 : 0) + (pages > 0 ? 2 * (pages - 1) : 0);
    }
    return n;
}

ProgressFlows make_progress_flows(const FirstSlots& first_slots, const table::SystemTable& table,
                                  const FlowTemplates& templates) {
    ProgressFlows made;
    // An empty world still gets its first page, one without rows, so this list holds exactly one
    // flow per world.
    for (std::size_t w = 0; w < table::world_count; ++w) {
        made.first_pages.push_back(
            first_page_flow(templates, page_of(first_slots, table, w, 0), w, table.world_sums[w]));
    }
    auto& navigation = made.navigation;
    navigation.reserve(navigation_flow_count(table));
    // The order within a world is fixed: the step to the next world, the next-page flows from page
    // 1 up, then the previous-page flows from page 0 up.
    for (std::size_t w = 0; w < table::world_count; ++w) {
        const std::size_t pages = page_count(table.rows_by_world[w].size());
        if (w + 1 < table::world_count) navigation.push_back(next_world_flow(templates, w));
        for (std::size_t k = 1; k < pages; ++k) {
            navigation.push_back(
                page_flow(templates.next_page, true, page_of(first_slots, table, w, k), w, k));
        }
        // Written as `k + 1 < pages` because `pages - 1` would wrap for an empty world.
        for (std::size_t k = 0; k + 1 < pages; ++k) {
            navigation.push_back(
                page_flow(templates.previous_page, false, page_of(first_slots, table, w, k), w, k));
        }
    }
    return made;
}

void rebuild_progress_flows(formats::Stage& stage, const FirstSlots& first_slots,
                            const table::SystemTable& table, const FlowTemplates& templates) {
    namespace progress = progress_character;
    auto& flows = stage.palettes.characters.elements[progress::slot].record().flows;
    // This is done before flows move, while totals_flow still counts in the base list.
    compose_grand_total_text(
        text_of(flows[progress::totals_flow].record(), progress::totals_command),
        table.grand_total);

    ProgressFlows made = make_progress_flows(first_slots, table, templates);
    std::vector<FlowRecord>& first_pages = made.first_pages;
    std::vector<FlowRecord>& navigation = made.navigation;

    // One pass over the list, in place: the base flows that stay behind the replaced ranges move
    // once, to their new places, and the made flows fill the places between. The first pages
    // take fewer places than the flows they replace, so the flows between move forward.
    static_assert(table::world_count <= progress::first_pages_to - progress::first_pages_from);
    // Takes begin() afresh at each call, so it stays right after a resize has reallocated the
    // list.
    const auto at = [&](std::size_t i) { return flows.begin() + static_cast<std::ptrdiff_t>(i); };
    // The tail is the base flows from navigation_to on; it has to start right behind the last
    // navigation flow. Its length is taken now, before the list changes size.
    const std::size_t tail_at = rebuilt_navigation_at + navigation.size();
    const std::size_t tail = flows.size() - progress::navigation_to;
    // The kept flows go first, since their old places may lie where navigation flows or the tail
    // will land.
    std::move(at(progress::first_pages_to), at(progress::navigation_from), at(rebuilt_kept_at));
    if (tail_at <= progress::navigation_to) {
        // When the list shrinks, the tail moves before the resize, which would otherwise cut off
        // its last flows.
        std::move(at(progress::navigation_to), flows.end(), at(tail_at));
        flows.resize(tail_at + tail);
    } else {
        flows.resize(tail_at + tail);
        // When the list grows, room is made first. Old and new places may overlap, so the copying
        // runs from the back and no flow is overwritten before it has moved.
        std::move_backward(at(progress::navigation_to), at(progress::navigation_to + tail),
                           flows.end());
    }
    // One flow per world fills the places exactly up to rebuilt_kept_at, and the navigation flows
    // fill those up to the tail.
    std::move(first_pages.begin(), first_pages.end(), at(progress::first_pages_from));
    std::move(navigation.begin(), navigation.end(), at(rebuilt_navigation_at));
}

}  // namespace generator
