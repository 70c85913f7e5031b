#include "generator/changes.hpp"

#include <algorithm>
#include <tuple>
#include <utility>

#include "formats/io.hpp"
#include "generator/counter_numbers.hpp"
#include "generator/counter_texts.hpp"
#include "generator/palette.hpp"
#include "generator/progress_flows.hpp"
#include "generator/template_shapes.hpp"

namespace generator {

using formats::CharacterRecord;
using formats::Element;
using formats::FlowRecord;

namespace {

namespace progress = progress_character;

// The element's record; parsed into `scratch` when the element holds bytes, so that the stage
// keeps no parsed copy.
template <class T>
const T& record_of(const Element<T>& element, T& scratch) {
    if (const T* held = element.held()) return *held;
    const formats::ElementBytes& b = *element.bytes();
    formats::ByteReader in(b.bytes(), nullptr, b.data);
    scratch = T{};
    in(scratch);
    return scratch;
}

// ---- Reading the layout back ----------------------------------------------------------------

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

// ---- Comparing layouts ----------------------------------------------------------------------

bool same_pair(const LayoutRow& a, const LayoutRow& b) {
    return a.name == b.name && a.number == b.number;
}

// The places (in `a`, in `b`) of a longest common subsequence of the rows' (name, number)
// pairs. Where dropping a row of either list keeps it as long, the row of `a` goes first, as a
// line diff shows a removal before an addition.
std::vector<std::pair<std::size_t, std::size_t>> common_rows(const std::vector<LayoutRow>& a,
                                                             const std::vector<LayoutRow>& b) {
    const std::size_t width = b.size() + 1;
    // longest[i · width + j]: the longest common subsequence of a[i..] and b[j..].
    std::vector<std::uint32_t> longest((a.size() + 1) * width, 0);
    const auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& {
        return longest[i * width + j];
    };
    for (std::size_t i = a.size(); i-- > 0;) {
        for (std::size_t j = b.size(); j-- > 0;) {
            at(i, j) =
                same_pair(a[i], b[j]) ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
        }
    }
    std::vector<std::pair<std::size_t, std::size_t>> common;
    for (std::size_t i = 0, j = 0; i < a.size() && j < b.size();) {
        if (same_pair(a[i], b[j])) {
            common.emplace_back(i++, j++);
        } else if (at(i + 1, j) >= at(i, j + 1)) {
            ++i;
        } else {
            ++j;
        }
    }
    return common;
}

// A row that the common subsequence of its world left out, and the run of left-out rows it
// stands in: the rows between the same two matched rows share a gap.
struct LeftOut {
    std::size_t world;
    std::size_t place;
    std::size_t gap;
    bool paired = false;
};

// What comparing two layouts has found so far: the changes, and the rows that the common
// subsequences left out.
struct Comparing {
    const Layout& old;
    const Layout& now;
    Changes changes;
    std::vector<LeftOut> gone;  // places in `old`
    std::vector<LeftOut> came;  // places in `now`
};

const LayoutRow& gone_row(const Comparing& c, const LeftOut& at) {
    return c.old.worlds[at.world][at.place];
}
const LayoutRow& came_row(const Comparing& c, const LeftOut& at) {
    return c.now.worlds[at.world][at.place];
}

// The change of a row's values, at its place now, when they changed.
void add_values(Comparing& c, std::size_t world, std::size_t place, const LayoutRow& before,
                const LayoutRow& after) {
    if (before.sum == after.sum) return;
    c.changes.push_back({.kind = Change::Kind::values_changed,
                         .world = world,
                         .place = place,
                         .name = after.name,
                         .old_value = before.sum,
                         .new_value = after.sum});
}

// World w: its first slot, the rows that stay, and those left out, by gap.
void match_world(Comparing& c, std::size_t w) {
    const auto& a = c.old.worlds[w];
    const auto& b = c.now.worlds[w];
    if (!a.empty() && !b.empty() && a[0].slot != b[0].slot) {
        c.changes.push_back({.kind = Change::Kind::slots_moved,
                             .world = w,
                             .old_value = a[0].slot,
                             .new_value = b[0].slot});
    }
    std::size_t i = 0, j = 0, gap = 0;
    for (const auto& [ci, cj] : common_rows(a, b)) {
        for (; i < ci; ++i) c.gone.push_back({w, i, gap});
        for (; j < cj; ++j) c.came.push_back({w, j, gap});
        add_values(c, w, cj, a[ci], b[cj]);
        ++i, ++j, ++gap;
    }
    for (; i < a.size(); ++i) c.gone.push_back({w, i, gap});
    for (; j < b.size(); ++j) c.came.push_back({w, j, gap});
}

// A pair of one name and number gone from one place and come at another moved, within its
// world or to another.
void pair_moves(Comparing& c) {
    for (LeftOut& g : c.gone) {
        const auto come = std::find_if(c.came.begin(), c.came.end(), [&](const LeftOut& at) {
            return !at.paired && same_pair(gone_row(c, g), came_row(c, at));
        });
        if (come == c.came.end()) continue;
        g.paired = come->paired = true;
        c.changes.push_back({.kind = Change::Kind::moved,
                             .world = come->world,
                             .place = come->place,
                             .name = came_row(c, *come).name,
                             .from_world = g.world,
                             .from_place = g.place});
        add_values(c, come->world, come->place, gone_row(c, g), came_row(c, *come));
    }
}

// Rows gone and come in one gap that keep their number (renamed) or their name (renumbered).
void pair_in_gaps(Comparing& c) {
    for (LeftOut& g : c.gone) {
        if (g.paired) continue;
        const LayoutRow& before = gone_row(c, g);
        const auto come = std::find_if(c.came.begin(), c.came.end(), [&](const LeftOut& at) {
            const LayoutRow& after = came_row(c, at);
            return !at.paired && at.world == g.world && at.gap == g.gap &&
                   (before.number == after.number || before.name == after.name);
        });
        if (come == c.came.end()) continue;
        g.paired = come->paired = true;
        const LayoutRow& after = came_row(c, *come);
        Change change{.world = come->world, .place = come->place, .name = after.name};
        if (before.number == after.number) {
            change.kind = Change::Kind::renamed;
            change.old_name = before.name;
        } else {
            change.kind = Change::Kind::renumbered;
            change.old_value = before.number;
            change.new_value = after.number;
        }
        c.changes.push_back(std::move(change));
        add_values(c, come->world, come->place, before, after);
    }
}

void add_unpaired(Comparing& c) {
    for (const LeftOut& g : c.gone) {
        if (g.paired) continue;
        c.changes.push_back({.kind = Change::Kind::removed,
                             .world = g.world,
                             .place = g.place,
                             .name = gone_row(c, g).name});
    }
    for (const LeftOut& at : c.came) {
        if (at.paired) continue;
        c.changes.push_back({.kind = Change::Kind::added,
                             .world = at.world,
                             .place = at.place,
                             .name = came_row(c, at).name});
    }
}

// The order of the list: by world; a world's slots first; then by place, and a row's own
// changes in the order of their kinds.
bool comes_before(const Change& a, const Change& b) {
    const auto key = [](const Change& c) {
        return std::tuple(c.world, c.kind != Change::Kind::slots_moved, c.place, c.kind);
    };
    return key(a) < key(b);
}

// ---- Comparing outputs ----------------------------------------------------------------------

// Whether `element` writes the bytes `expected`.
template <class T>
bool writes(const Element<T>& element, std::span<const std::uint8_t> expected) {
    const formats::ElementBytes* b = element.bytes();
    if (b && b->canonical) return std::ranges::equal(b->bytes(), expected);
    return std::ranges::equal(formats::record_bytes(element, nullptr), expected);
}

// Whether `element` is `record`, as its bytes.
template <class T>
bool matches(const Element<T>& element, const T& record) {
    if (const T* held = element.held()) return *held == record;
    return writes(element, formats::record_bytes(record, nullptr));
}

// Every field of the two stages but the character palette's elements.
bool same_beyond_characters(const formats::Stage& a, const formats::Stage& b) {
    return a.head == b.head && a.block_a == b.block_a && a.int_a == b.int_a && a.int_b == b.int_b &&
           a.block_b == b.block_b && a.text_a == b.text_a && a.block_c == b.block_c &&
           a.palettes.records_a == b.palettes.records_a &&
           a.palettes.characters.count == b.palettes.characters.count &&
           a.palettes.characters.elements.size() == b.palettes.characters.elements.size() &&
           a.palettes.items == b.palettes.items && a.numbered_records_a == b.numbered_records_a &&
           a.numbered_characters == b.numbered_characters && a.numbered_items == b.numbered_items &&
           a.records_b == b.records_b && a.int_c == b.int_c && a.slot_table == b.slot_table &&
           a.int_d == b.int_d;
}

// The table that gives a layout's rows: each row's sum as its first value, which is all that
// generation takes of the values (the world sums and the grand total are sums of the rows').
table::SystemTable table_of(const Layout& layout) {
    table::SystemTable t;
    for (std::size_t w = 0; w < table::world_count; ++w) {
        for (const LayoutRow& row : layout.worlds[w]) {
            t.rows_by_world[w].push_back({row.name, row.number, {row.sum, 0, 0, 0, 0, 0}});
            t.world_sums[w] = add32(t.world_sums[w], row.sum);
        }
        if (w + 1 < table::world_count) t.grand_total = add32(t.grand_total, t.world_sums[w]);
    }
    return t;
}

// Whether the old progress character differs from what rebuilding gives for the old rows: the
// new one with the made flows and the grand-total text of the old rows in place of its own.
bool progress_differs(const Element<CharacterRecord>& old_element, const CharacterRecord& now,
                      const table::SystemTable& old_table, const Inputs& generated) {
    CharacterRecord scratch;
    const CharacterRecord& old = record_of(old_element, scratch);
    CharacterRecord old_fields = old;
    CharacterRecord new_fields = now;
    old_fields.flows.clear();
    new_fields.flows.clear();
    if (old_fields != new_fields) return true;

    const ProgressFlows made =
        make_progress_flows(first_slots(old_table), old_table, generated.flows);
    const auto& old_flows = old.flows;
    const auto& new_flows = now.flows;
    const std::size_t old_tail = rebuilt_navigation_at + made.navigation.size();
    const std::size_t new_tail = rebuilt_navigation_at + navigation_flow_count(generated.table);
    if (old_flows.size() < old_tail || new_flows.size() < new_tail ||
        old_flows.size() - old_tail != new_flows.size() - new_tail) {
        return true;
    }
    for (std::size_t f = 0; f < progress::first_pages_from; ++f) {
        if (f != progress::totals_flow && old_flows[f] != new_flows[f]) return true;
    }
    FlowRecord totals = new_flows[progress::totals_flow].record();
    compose_grand_total_text(
        formats::payload_as<formats::Payload19>(totals.commands[progress::totals_command].payload)
            .text,
        old_table.grand_total);
    if (!matches(old_flows[progress::totals_flow], totals)) return true;
    for (std::size_t w = 0; w < table::world_count; ++w) {
        if (!matches(old_flows[progress::first_pages_from + w], made.first_pages[w])) return true;
    }
    for (std::size_t f = rebuilt_kept_at; f < rebuilt_navigation_at; ++f) {
        if (old_flows[f] != new_flows[f]) return true;
    }
    for (std::size_t k = 0; k < made.navigation.size(); ++k) {
        if (!matches(old_flows[rebuilt_navigation_at + k], made.navigation[k])) return true;
    }
    for (std::size_t t = 0; t < old_flows.size() - old_tail; ++t) {
        if (old_flows[old_tail + t] != new_flows[new_tail + t]) return true;
    }
    return false;
}

// Whether the old output's generated slots differ from what generation gives for its rows now:
// each row's stage character, and the filler slots.
bool generated_slots_differ(const std::vector<Element<CharacterRecord>>& old_slots,
                            const table::SystemTable& old_table, const Inputs& generated) {
    const std::vector<std::uint8_t> filler =
        formats::record_bytes(generated.default_template, nullptr);
    std::size_t s = first_stage_slot;
    for (std::size_t w = 0; w < table::world_count; ++w) {
        const auto& rows = old_table.rows_by_world[w];
        for (std::size_t r = 0; r < rows.size(); ++r, ++s) {
            if (!matches(old_slots[s], stage_character(generated.stage_template, rows[r], w, r)))
                return true;
        }
        for (; s % world_block != 0; ++s) {
            if (!writes(old_slots[s], filler)) return true;
        }
    }
    for (; s <= static_cast<std::size_t>(last_filled_slot); ++s) {
        if (!writes(old_slots[s], filler)) return true;
    }
    return false;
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

Changes compare_layouts(const Layout& old, const Layout& now) {
    Comparing c{old, now, {}, {}, {}};
    for (std::size_t w = 0; w < table::world_count; ++w) match_world(c, w);
    pair_moves(c);
    pair_in_gaps(c);
    add_unpaired(c);
    std::stable_sort(c.changes.begin(), c.changes.end(), comes_before);
    return std::move(c.changes);
}

std::vector<Element<CharacterRecord>> characters_to_overwrite(const Inputs& inputs) {
    const auto& palette = inputs.base.palettes.characters.elements;
    const std::size_t from = last_filled_slot + 1;
    const std::size_t to = std::min(palette_size_needed(inputs.table), palette.size());
    if (to <= from) return {};
    return std::vector<Element<CharacterRecord>>(
        palette.begin() + static_cast<std::ptrdiff_t>(from),
        palette.begin() + static_cast<std::ptrdiff_t>(to));
}

bool differs_elsewhere(const formats::Stage& old_output, const Layout& old_layout,
                       const Inputs& generated,
                       std::span<const Element<CharacterRecord>> overwritten) {
    const formats::Stage& now = generated.base;
    if (!same_beyond_characters(old_output, now)) return true;
    const auto& old_slots = old_output.palettes.characters.elements;
    const auto& new_slots = now.palettes.characters.elements;
    for (std::size_t s = 0; s < static_cast<std::size_t>(first_stage_slot); ++s) {
        if (s != progress::slot && old_slots[s] != new_slots[s]) return true;
    }
    const table::SystemTable old_table = table_of(old_layout);
    if (progress_differs(old_slots[progress::slot], new_slots[progress::slot].record(), old_table,
                         generated)) {
        return true;
    }

    if (generated_slots_differ(old_slots, old_table, generated)) return true;
    // Beyond them: the base stage's characters, which the new output has overwritten up to its
    // own last generated slot. (Without one of them, the old slot cannot be shown to be the
    // base stage's: it counts as a difference.)
    std::size_t s = palette_size_needed(old_table);
    const std::size_t new_end = palette_size_needed(generated.table);
    for (; s < new_end; ++s) {
        const std::size_t k = s - (last_filled_slot + 1);
        if (k >= overwritten.size() || old_slots[s] != overwritten[k]) return true;
    }
    for (; s < old_slots.size(); ++s) {
        if (old_slots[s] != new_slots[s]) return true;
    }
    return false;
}

}  // namespace generator
