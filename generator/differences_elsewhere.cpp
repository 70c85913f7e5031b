#include "generator/differences_elsewhere.hpp"

#include <algorithm>
#include <any>
#include <cstddef>
#include <cstdint>
#include <type_traits>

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
using formats::record_of;

namespace {

namespace progress = progress_character;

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

// Whether two stages are the same in every field but the character palette's elements, of
// which only the number counts here (the rest of this file compares them slot by slot). A walk
// of the stage's field list, as reading and writing are: it walks one stage first, noting where
// each field stands, then the other, comparing each field with the one noted in its place; a
// nested record (the palettes) is walked through its own field list.
class SameBeyondCharacters {
  public:
    SameBeyondCharacters(const formats::Stage& a, const formats::Stage& b) {
        fields(*this, a);
        comparing_ = true;
        fields(*this, b);
    }
    bool same() const { return same_; }

    template <class... T>
    void operator()(const T&... fields) {
        (field(fields), ...);
    }
    template <class List>
    void list(formats::ListKind kind, const List& list) {
        if constexpr (std::is_same_v<List, formats::ElementList<CharacterRecord>>) {
            if (kind == formats::ListKind::palette_character) {
                field(list.count);
                note_or_compare(list.elements.size());
                return;
            }
        }
        field(list);
    }

  private:
    template <class T>
    void field(const T& value) {
        if constexpr (formats::HasFields<SameBeyondCharacters, const T>) {
            fields(*this, value);
        } else {
            note_or_compare(&value);
        }
    }
    // `seen` is a field's address, or a value that stands for it.
    template <class T>
    void note_or_compare(T seen) {
        if (!comparing_) {
            noted_.emplace_back(seen);
        } else if (same_) {
            if constexpr (std::is_pointer_v<T>) {
                same_ = **std::any_cast<T>(&noted_[next_++]) == *seen;
            } else {
                same_ = *std::any_cast<T>(&noted_[next_++]) == seen;
            }
        }
    }

    std::vector<std::any> noted_;
    std::size_t next_ = 0;
    bool comparing_ = false;
    bool same_ = true;
};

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

std::int32_t sum_of(const table::SystemTableRow& row) {
    std::int32_t sum = 0;
    for (const std::int32_t v : row.values) sum = add32(sum, v);
    return sum;
}
bool same_row(const table::SystemTableRow& a, const table::SystemTableRow& b) {
    return a.name == b.name && a.number == b.number && sum_of(a) == sum_of(b);
}

// Whether the old output's generated slots differ from what generation gives for its rows now:
// each row's stage character, and the filler slots.
bool generated_slots_differ(const std::vector<Element<CharacterRecord>>& old_slots,
                            const table::SystemTable& old_table, const Inputs& generated) {
    const std::vector<std::uint8_t> filler =
        formats::record_bytes(generated.default_template, nullptr);
    const auto& new_slots = generated.base.palettes.characters.elements;
    const FirstSlots new_first = first_slots(generated.table);
    std::size_t s = first_stage_slot;
    for (std::size_t w = 0; w < table::world_count; ++w) {
        const auto& rows = old_table.rows_by_world[w];
        const auto& new_rows = generated.table.rows_by_world[w];
        for (std::size_t r = 0; r < rows.size(); ++r, ++s) {
            // What generation makes of a row depends on its name, number and sum, its world and
            // its place: where the new table has the same row, the new output holds it already.
            const CharacterRecord* made =
                r < new_rows.size() && same_row(rows[r], new_rows[r])
                    ? new_slots[static_cast<std::size_t>(new_first[w]) + r].held()
                    : nullptr;
            if (made ? !matches(old_slots[s], *made)
                     : !matches(old_slots[s],
                                stage_character(generated.stage_template, rows[r], w, r)))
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

bool differs_elsewhere(const formats::Stage& old_output, const Layout& old_layout,
                       const Inputs& generated,
                       std::span<const Element<CharacterRecord>> overwritten) {
    const formats::Stage& now = generated.base;
    if (!SameBeyondCharacters(old_output, now).same()) return true;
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
