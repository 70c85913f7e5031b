#include "generator/progress_flows.hpp"

#include <gtest/gtest.h>

#include "generator/input_checks.hpp"
#include "generator/template_shapes.hpp"
#include "tests/counter_fragments.hpp"
#include "tests/generator_fixture.hpp"

using namespace generator;
using formats::FlowRecord;
using formats::Payload14;
using formats::Payload19;

namespace {

// The progress character's flows, as records.
std::vector<FlowRecord> progress_flows(const formats::Stage& stage) {
    std::vector<FlowRecord> flows;
    for (const auto& flow :
         stage.palettes.characters.elements[progress_character::slot].record().flows) {
        flows.push_back(flow.record());
    }
    return flows;
}

struct Rebuilt {
    Inputs in;
    std::vector<FlowRecord> base_flows;  // as read
    FirstSlots first_slots{};
    std::vector<FlowRecord> rebuilt_flows;
    const std::vector<FlowRecord>& flows() const { return rebuilt_flows; }
};

Rebuilt rebuild(const synth::TableSpec& shape) {
    Rebuilt r{fixture::load(shape), {}, {}, {}};
    r.base_flows = progress_flows(r.in.base);
    EXPECT_TRUE(check_inputs(r.in).empty());
    r.first_slots =
        generate_palette(r.in.base, r.in.stage_template, r.in.default_template, r.in.table);
    rebuild_progress_flows(r.in.base, r.first_slots, r.in.table, r.in.flows);
    r.rebuilt_flows = progress_flows(r.in.base);
    return r;
}

const std::string& text(const FlowRecord& f, std::size_t command) {
    return formats::payload_as<Payload19>(f.commands.at(command).payload).text;
}

std::int16_t slot_in(const FlowRecord& f, std::size_t command) {
    return slot_of(formats::payload_as<Payload14>(f.commands.at(command).payload));
}

// Rows `first` to `first + count - 1` of world w.
std::span<const table::SystemTableRow> rows_of(const Rebuilt& r, std::size_t w, std::size_t first,
                                               std::size_t count) {
    return std::span<const table::SystemTableRow>(r.in.table.rows_by_world[w])
        .subspan(first, count);
}

// Checks a next-page or previous-page flow showing `rows` rows from row `first` of world w.
void expect_page_flow(const Rebuilt& r, const FlowRecord& f, const FlowRecord& tmpl, bool next,
                      std::size_t w, std::size_t first, std::size_t rows, std::int32_t neighbour) {
    EXPECT_EQ(f.conditions[1].value, static_cast<std::int32_t>(w + 1));
    EXPECT_EQ(f.conditions[2].value, neighbour);
    EXPECT_EQ(text(f, 3), fragments::row_text(rows_of(r, w, first, rows)));
    EXPECT_EQ(text(f, next ? 4 : 5), fragments::spacer_text(rows));
    EXPECT_EQ(text(f, next ? 5 : 4), fragments::o_counter_text(rows_of(r, w, first, rows)));
    EXPECT_EQ(text(f, 6), fragments::rule_text(rows));
    ASSERT_EQ(f.commands.size(), tmpl.commands.size() - (4 - rows) - 1);
    for (std::size_t j = 0; j < rows; ++j) {
        EXPECT_EQ(slot_in(f, 7 + j), r.first_slots[w] + static_cast<std::int32_t>(first + j));
    }
    // Commands after the template's command 11 keep their order.
    for (std::size_t c = 12; c < tmpl.commands.size(); ++c) {
        EXPECT_EQ(f.commands[c - (4 - rows) - 1], tmpl.commands[c]);
    }
    // Nothing else differs from the template.
    for (std::size_t c : {0u, 1u, 2u}) EXPECT_EQ(f.commands[c], tmpl.commands[c]);
    EXPECT_EQ(f.conditions[0], tmpl.conditions[0]);
    EXPECT_EQ(f.aux_conditions, tmpl.aux_conditions);
    EXPECT_EQ(f.text, tmpl.text);
}

}  // namespace

TEST(ProgressFlows, WorkedExampleOfTenRows) {
    const Rebuilt r = rebuild({{10, 4, 4, 4, 4, 4, 4, 4, 4, 4}});
    const std::size_t B = 110;
    const std::size_t K = 9 + 2 * 2;
    ASSERT_EQ(r.flows().size(), B - 84 + K);
    EXPECT_EQ(r.first_slots[0], 32);

    const FlowRecord& first = r.flows()[7];
    EXPECT_EQ(first.conditions[1].value, 1);
    for (std::size_t j = 0; j < 4; ++j) EXPECT_EQ(slot_in(first, 5 + j), 32 + static_cast<int>(j));

    const FlowRecord& next_world = r.flows()[19];
    EXPECT_EQ(next_world.conditions[1].value, 1);
    EXPECT_EQ(next_world.conditions[2].counter_number, 301);
    expect_page_flow(r, r.flows()[20], r.in.flows.next_page, true, 0, 4, 4, 0);
    expect_page_flow(r, r.flows()[21], r.in.flows.next_page, true, 0, 8, 2, 1);
    expect_page_flow(r, r.flows()[22], r.in.flows.previous_page, false, 0, 0, 4, 1);
    expect_page_flow(r, r.flows()[23], r.in.flows.previous_page, false, 0, 4, 4, 2);
    EXPECT_EQ(r.flows()[24].conditions[2].counter_number, 302);  // world 1's next-world flow
}

namespace {

void expect_final_list(const std::vector<int>& rows, int palette_size) {
    const Rebuilt r = rebuild({rows, palette_size, 120});
    std::size_t K = 9;
    for (int n : rows) K += 2 * (page_count(static_cast<std::size_t>(n)) - 1);
    const std::size_t B = 120;
    ASSERT_EQ(r.flows().size(), B - 84 + K);

    // Kept base flows, unchanged; base flow 2 differs only in the text of its command 3.
    for (std::size_t i : {0u, 1u, 3u, 4u, 5u, 6u}) EXPECT_EQ(r.flows()[i], r.base_flows[i]) << i;
    EXPECT_EQ(r.flows()[17], r.base_flows[22]);
    EXPECT_EQ(r.flows()[18], r.base_flows[23]);
    for (std::size_t i = 103; i < B; ++i)
        EXPECT_EQ(r.flows()[19 + K + i - 103], r.base_flows[i]) << i;
    FlowRecord totals = r.flows()[2];
    EXPECT_EQ(text(totals, 3), fragments::grand_total_text(r.in.table.grand_total));
    formats::payload_as<Payload19>(totals.commands[3].payload).text = text(r.base_flows[2], 3);
    EXPECT_EQ(totals, r.base_flows[2]);

    // The first-page flows stand at 7 to 16.
    for (std::size_t w = 0; w < 10; ++w) {
        SCOPED_TRACE(w);
        const FlowRecord& f = r.flows()[7 + w];
        const FlowRecord& tmpl = r.in.flows.first_page;
        EXPECT_EQ(f.conditions[1].value, static_cast<std::int32_t>(w + 1));
        EXPECT_EQ(f.conditions[0], tmpl.conditions[0]);
        EXPECT_EQ(text(f, 0), fragments::row_text(rows_of(r, w, 0, 4)));
        EXPECT_EQ(text(f, 1), fragments::o_counter_text(rows_of(r, w, 0, 4)));
        EXPECT_EQ(text(f, 2), fragments::spacer_text(4));
        EXPECT_EQ(text(f, 3), fragments::rule_text(4));
        EXPECT_EQ(text(f, 4), fragments::world_heading(w, r.in.table.world_sums[w]));
        for (std::size_t j = 0; j < 4; ++j) {
            EXPECT_EQ(slot_in(f, 5 + j), r.first_slots[w] + static_cast<std::int32_t>(j));
        }
        ASSERT_EQ(f.commands.size(), tmpl.commands.size() - 1);  // command 9 removed
        EXPECT_EQ(f.commands[9], tmpl.commands[10]);
    }

    // Navigation flows, world by world.
    std::size_t i = 19;
    for (std::size_t w = 0; w < 10; ++w) {
        SCOPED_TRACE(w);
        const std::size_t R = static_cast<std::size_t>(rows[w]);
        const std::size_t P = page_count(R);
        if (w < 9) {
            FlowRecord f = r.flows()[i++];
            EXPECT_EQ(f.conditions[1].value, static_cast<std::int32_t>(w + 1));
            EXPECT_EQ(f.conditions[2].counter_number, static_cast<std::int16_t>(301 + w));
            f.conditions[1].value = r.in.flows.next_world.conditions[1].value;
            f.conditions[2].counter_number = r.in.flows.next_world.conditions[2].counter_number;
            EXPECT_EQ(f, r.in.flows.next_world);
        }
        for (std::size_t k = 1; k < P; ++k) {
            expect_page_flow(r, r.flows()[i++], r.in.flows.next_page, true, w, 4 * k,
                             std::min<std::size_t>(4, R - 4 * k), static_cast<std::int32_t>(k - 1));
        }
        for (std::size_t k = 0; k + 1 < P; ++k) {
            expect_page_flow(r, r.flows()[i++], r.in.flows.previous_page, false, w, 4 * k, 4,
                             static_cast<std::int32_t>(k + 1));
        }
    }
    EXPECT_EQ(i, 19 + K);
}

}  // namespace

// The list shrinks when fewer flows are made than replaced, and grows when more are.
TEST(ProgressFlows, FinalListLayout) {
    struct Case {
        std::vector<int> rows;
        int palette_size;
    };
    const Case cases[] = {
        {{4, 5, 8, 9, 4, 6, 10, 12, 7, 5}, 240},
        {{30, 25, 33, 8, 17, 30, 9, 40, 12, 30}, 320},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.palette_size);
        expect_final_list(c.rows, c.palette_size);
    }
}

TEST(ProgressFlows, FourRowsEverywhereGiveNineNavigationFlows) {
    const Rebuilt r = rebuild({{4, 4, 4, 4, 4, 4, 4, 4, 4, 4}});
    ASSERT_EQ(r.flows().size(), 110u - 84 + 9);
    for (std::size_t i = 19; i < 28; ++i) {
        EXPECT_EQ(r.flows()[i].conditions[2].counter_number,
                  static_cast<std::int16_t>(301 + i - 19));
    }
    EXPECT_EQ(r.flows()[28], r.base_flows[103]);
}

TEST(ProgressFlows, AWorldOfFiveRows) {
    const Rebuilt r = rebuild({{5, 4, 4, 4, 4, 4, 4, 4, 4, 4}});
    // Page 1 holds one row: slot command 7 is kept and the template's commands 8 to 11 go.
    expect_page_flow(r, r.flows()[20], r.in.flows.next_page, true, 0, 4, 1, 0);
    EXPECT_EQ(r.flows()[20].commands.size(), r.in.flows.next_page.commands.size() - 4);
    expect_page_flow(r, r.flows()[21], r.in.flows.previous_page, false, 0, 0, 4, 1);
}

TEST(ProgressFlows, WorldsOfOneToThreeRowsShowThePageTheyHave) {
    const Rebuilt r = rebuild({{1, 2, 3, 4, 4, 4, 4, 4, 4, 3}});
    const FlowRecord& tmpl = r.in.flows.first_page;
    for (std::size_t w : {0u, 1u, 2u, 9u}) {
        SCOPED_TRACE(w);
        const std::size_t m = r.in.table.rows_by_world[w].size();
        const FlowRecord& f = r.flows()[7 + w];
        EXPECT_EQ(text(f, 0), fragments::row_text(rows_of(r, w, 0, m)));
        EXPECT_EQ(text(f, 1), fragments::o_counter_text(rows_of(r, w, 0, m)));
        EXPECT_EQ(text(f, 2), fragments::spacer_text(m));
        EXPECT_EQ(text(f, 3), fragments::rule_text(m));
        for (std::size_t j = 0; j < m; ++j) {
            EXPECT_EQ(slot_in(f, 5 + j), r.first_slots[w] + static_cast<std::int32_t>(j));
        }
        // The slot commands beyond the rows and command 9 are gone; command 10 follows.
        ASSERT_EQ(f.commands.size(), tmpl.commands.size() - (4 - m) - 1);
        EXPECT_EQ(f.commands[5 + m], tmpl.commands[10]);
    }
    EXPECT_EQ(r.flows().size(), 110u - 84 + 9);
}

TEST(ProgressFlows, TemplatesAreNotChanged) {
    Inputs in = fixture::load(synth::TableSpec{});
    const FlowTemplates before = in.flows;
    const FirstSlots slots =
        generate_palette(in.base, in.stage_template, in.default_template, in.table);
    rebuild_progress_flows(in.base, slots, in.table, in.flows);
    EXPECT_EQ(in.flows.first_page, before.first_page);
    EXPECT_EQ(in.flows.next_world, before.next_world);
    EXPECT_EQ(in.flows.next_page, before.next_page);
    EXPECT_EQ(in.flows.previous_page, before.previous_page);
}
