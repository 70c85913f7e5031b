#include "generator/palette.hpp"

#include <gtest/gtest.h>

#include "generator/input_checks.hpp"
#include "tests/generator_fixture.hpp"

using namespace generator;
using formats::CharacterRecord;
using formats::Payload19;
using formats::Payload20;
using formats::Payload22;

namespace {

struct Generated {
    Inputs in;
    formats::Stage base;  // the stage as read, before generation
    FirstSlots first_slots{};
};

Generated generate(const synth::TableSpec& shape) {
    Generated g{fixture::load(shape), {}, {}};
    g.base = g.in.base;
    EXPECT_TRUE(check_inputs(g.in).empty());
    g.first_slots =
        generate_palette(g.in.base, g.in.stage_template, g.in.default_template, g.in.table);
    return g;
}

const CharacterRecord& slot(const Generated& g, std::size_t s) {
    return g.in.base.palettes.characters.elements.at(s).record();
}

// The stage character with every field that generation sets put back to the template's value.
CharacterRecord reverted(CharacterRecord c, const CharacterRecord& tmpl) {
    c.name = tmpl.name;
    c.variant_number = tmpl.variant_number;
    auto& flow0 = c.flows.at(0).record().commands;
    flow0.at(0).payload = tmpl.flows[0].record().commands[0].payload;
    flow0.at(1).payload = tmpl.flows[0].record().commands[1].payload;
    flow0.at(18).payload = tmpl.flows[0].record().commands[18].payload;
    c.flows.at(13).record().conditions.at(0).counter_number =
        tmpl.flows[13].record().conditions[0].counter_number;
    c.flows.at(13).record().conditions.at(1).counter_number =
        tmpl.flows[13].record().conditions[1].counter_number;
    c.flows.at(15).record().conditions.at(0).counter_number =
        tmpl.flows[15].record().conditions[0].counter_number;
    return c;
}

// The row value fields of flow 0, commands 1 and 18, for either layout.
std::pair<std::int32_t, std::int32_t> row_values(const CharacterRecord& c) {
    const auto& commands = c.flows[0].record().commands;
    if (const auto* p = formats::payload_if<Payload19>(&commands[1].payload)) {
        return {p->ints[7], formats::payload_as<Payload19>(commands[18].payload).ints[3]};
    }
    return {formats::payload_as<Payload22>(commands[1].payload).ints[5],
            formats::payload_as<Payload22>(commands[18].payload).ints[1]};
}

}  // namespace

TEST(Palette, FiveRowsThenEightRows) {
    const Generated g = generate({{5, 8, 4, 4, 4, 4, 4, 4, 4, 4}});
    EXPECT_EQ(g.first_slots, (FirstSlots{32, 40, 48, 56, 64, 72, 80, 88, 96, 104}));
    const auto& rows0 = g.in.table.rows_by_world[0];
    for (std::size_t r = 0; r < 5; ++r) EXPECT_EQ(slot(g, 32 + r).name, rows0[r].name);
    for (std::size_t s = 37; s < 40; ++s) EXPECT_EQ(slot(g, s), g.in.default_template) << s;
    for (std::size_t r = 0; r < 8; ++r)
        EXPECT_EQ(slot(g, 40 + r).name, g.in.table.rows_by_world[1][r].name);
    EXPECT_EQ(slot(g, 48).name, g.in.table.rows_by_world[2][0].name);
}

TEST(Palette, PagePositionsSetTheCommandZeroPair) {
    const Generated g = generate({{5, 8, 4, 4, 4, 4, 4, 4, 4, 4}});
    const std::pair<int, int> expected[] = {{2, 0}, {4, 16}, {7, 0}, {9, 16}, {2, 0}};
    for (std::size_t r = 0; r < 5; ++r) {
        const auto& p =
            formats::payload_as<Payload20>(slot(g, 32 + r).flows[0].record().commands[0].payload);
        EXPECT_EQ((std::pair<int, int>(p.shorts[1], p.shorts[3])), expected[r]) << r;
    }
    // The position restarts in the next world, whatever filler slots stand between.
    const auto& first_of_world_1 =
        formats::payload_as<Payload20>(slot(g, 40).flows[0].record().commands[0].payload);
    EXPECT_EQ(first_of_world_1.shorts[1], 2);
    EXPECT_EQ(first_of_world_1.shorts[3], 0);
}

TEST(Palette, StageCharactersDifferFromTheTemplateOnlyInTheSetFields) {
    for (int layout : {19, 22}) {
        SCOPED_TRACE(layout);
        const Generated g = generate({{4, 5, 8, 9, 4, 6, 10, 12, 7, 5}, 240, 110, layout});
        const CharacterRecord& tmpl = g.in.stage_template;
        for (std::size_t w = 0; w < 10; ++w) {
            const auto& rows = g.in.table.rows_by_world[w];
            for (std::size_t r = 0; r < rows.size(); ++r) {
                SCOPED_TRACE(testing::Message() << "world " << w << " row " << r);
                const CharacterRecord& c = slot(g, static_cast<std::size_t>(g.first_slots[w]) + r);
                EXPECT_EQ(c.name, rows[r].name);
                const int offset = w == 9 ? -1 : static_cast<int>(w);
                EXPECT_EQ(c.variant_number,
                          static_cast<std::int16_t>(tmpl.variant_number + offset));
                const std::int32_t n = rows[r].number;
                std::int32_t sum = 0;
                for (auto v : rows[r].values) sum += v;
                EXPECT_EQ(row_values(c), std::make_pair(n + 100, sum));
                EXPECT_EQ(c.flows[13].record().conditions[0].counter_number, n + 400);
                EXPECT_EQ(c.flows[13].record().conditions[1].counter_number, n + 600);
                EXPECT_EQ(c.flows[15].record().conditions[0].counter_number, n + 400);
                EXPECT_EQ(reverted(c, tmpl), tmpl);
            }
        }
    }
}

TEST(Palette, SixteenBitFieldsTakeTheLowBitsAndSumsWrap) {
    Generated g{fixture::load(synth::TableSpec{}), {}, {}};
    auto& row = g.in.table.rows_by_world[0][0];
    row.number = 70000;                        // + 400 = 70400 = 65536 + 4864
    row.values = {2147483647, 1, 0, 0, 0, 0};  // wraps to −2147483648
    g.in.stage_template.variant_number = 32767;
    g.first_slots =
        generate_palette(g.in.base, g.in.stage_template, g.in.default_template, g.in.table);
    const CharacterRecord& c = slot(g, 32);
    EXPECT_EQ(c.flows[13].record().conditions[0].counter_number, 4864);
    EXPECT_EQ(c.flows[13].record().conditions[1].counter_number, 70600 - 65536);
    EXPECT_EQ(row_values(c), std::make_pair(70100, -2147483647 - 1));
    EXPECT_EQ(c.variant_number, 32767);  // world 0 adds 0
    EXPECT_EQ(slot(g, static_cast<std::size_t>(g.first_slots[9])).variant_number, 32766);
    EXPECT_EQ(slot(g, static_cast<std::size_t>(g.first_slots[1])).variant_number, -32768);
}

TEST(Palette, FillsWithTheDefaultTemplateUpTo215AndNoFurther) {
    struct Case {
        std::vector<int> rows;
        std::size_t end;  // first slot after the worlds' blocks
    };
    const Case cases[] = {
        {{4, 5, 8, 9, 4, 6, 10, 12, 7, 5}, 32 + 8 + 8 + 8 + 16 + 8 + 8 + 16 + 16 + 8 + 8},
        {{16, 16, 16, 16, 16, 16, 16, 16, 16, 40}, 216},  // ends exactly at 216: no fill
        {{17, 16, 16, 16, 16, 16, 16, 16, 16, 40}, 224},  // beyond 215
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        const Generated g = generate({c.rows});
        const auto& after = g.in.base.palettes.characters.elements;
        const auto& before = g.base.palettes.characters.elements;
        ASSERT_EQ(after.size(), before.size());
        std::size_t stage_characters = 0;
        for (std::size_t s = 32; s < c.end; ++s) {
            if (after[s] != g.in.default_template) ++stage_characters;
        }
        std::size_t rows = 0;
        for (int r : c.rows) rows += static_cast<std::size_t>(r);
        EXPECT_EQ(stage_characters, rows);
        for (std::size_t s = c.end; s < 216; ++s) EXPECT_EQ(after[s], g.in.default_template) << s;
        for (std::size_t s = std::max<std::size_t>(c.end, 216); s < after.size(); ++s) {
            EXPECT_EQ(after[s], before[s]) << s;
        }
        for (std::size_t s = 0; s < 32; ++s) EXPECT_EQ(after[s], before[s]) << s;
        EXPECT_EQ(palette_size_needed(g.in.table), std::max<std::size_t>(c.end, 216));
    }
}

TEST(Palette, NineRowsGetSevenFillerSlots) {
    const Generated g = generate({{9, 8, 4, 4, 4, 4, 4, 4, 4, 4}});
    EXPECT_EQ(g.first_slots[1], 48);
    for (std::size_t s = 41; s < 48; ++s) EXPECT_EQ(slot(g, s), g.in.default_template) << s;
    EXPECT_EQ(g.first_slots[2], 56);  // eight rows, no filler
}

TEST(Palette, TemplatesAreNotChanged) {
    Generated g{fixture::load(synth::TableSpec{}), {}, {}};
    const CharacterRecord stage_template = g.in.stage_template;
    const CharacterRecord default_template = g.in.default_template;
    generate_palette(g.in.base, g.in.stage_template, g.in.default_template, g.in.table);
    EXPECT_EQ(g.in.stage_template, stage_template);
    EXPECT_EQ(g.in.default_template, default_template);
}
