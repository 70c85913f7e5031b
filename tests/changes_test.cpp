#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "generator/differences_elsewhere.hpp"
#include "generator/palette.hpp"
#include "generator/row_matching.hpp"
#include "generator/template_shapes.hpp"
#include "tests/generator_fixture.hpp"

using namespace generator;
using Kind = Change::Kind;

namespace generator {
// A change in a test's failure, field by field.
inline void PrintTo(const Change& c, std::ostream* os) {
    *os << "{kind " << static_cast<int>(c.kind) << ", world " << c.world << ", place " << c.place
        << ", \"" << c.name << "\", \"" << c.old_name << "\", " << c.old_value << " -> "
        << c.new_value << ", from " << c.from_world << "/" << c.from_place << ", to world "
        << c.last_world << (c.moved ? ", moved" : "") << "}";
}
inline void PrintTo(const Comparison& c, std::ostream* os) {
    *os << "{outcome " << static_cast<int>(c.outcome) << ", elsewhere " << c.differs_elsewhere
        << ", " << testing::PrintToString(c.changes) << "}";
}
}  // namespace generator

namespace {

// A row of the system table as the user types it.
struct Row {
    int world;  // 1 to 10
    std::string name;
    int number;
    std::array<int, 6> values;
};
using Table = std::vector<Row>;

std::string csv(const Table& table) {
    std::string text = "world,name,number,v1,v2,v3,v4,v5,v6\r\n";
    for (const Row& r : table) {
        text += std::to_string(r.world) + "," + r.name + "," + std::to_string(r.number);
        for (int v : r.values) text += "," + std::to_string(v);
        text += "\r\n";
    }
    return text;
}

Row row(int world, std::string name, int number) {
    return {world, std::move(name), number, {number, 1, 1, 1, 1, 1}};  // its sum: number + 5
}

// World 1: ten rows, pages of 4, 4 and 2, slots 32 to 41 of a block of 16; world 2: four rows
// not in the order of their names, slots 48 to 51; world 3: two rows, slots 56 and 57; worlds 4
// to 10: one row each, from slot 64 on, eight slots apart.
Table small_table() {
    Table t;
    const char* first[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
    for (int r = 0; r < 10; ++r) t.push_back(row(1, first[r], r + 1));
    for (const char* name : {"n", "k", "l", "m"}) t.push_back(row(2, name, 11 + (name[0] - 'k')));
    t.push_back(row(3, "p", 16));
    t.push_back(row(3, "o", 15));
    for (int w = 4; w <= 10; ++w) t.push_back(row(w, std::string(1, char('q' + w - 4)), 13 + w));
    return t;
}

Table::iterator find(Table& t, const std::string& name) {
    return std::find_if(t.begin(), t.end(), [&](const Row& r) { return r.name == name; });
}

synth::InputSet inputs_of(const Table& table) {
    synth::InputSet set = synth::input_set({});
    set.table_csv = csv(table);
    return set;
}

using fixture::load_as_a_run;
using fixture::stage_from;

// A generated output as the next run reads it back.
formats::Stage output_of(const synth::InputSet& set,
                         const std::function<void(formats::Stage&)>& edit = {}) {
    Inputs in = load_as_a_run(set);
    EXPECT_EQ(fixture::rendered(generate(in)), std::vector<std::string>{});
    if (edit) edit(in.base);
    return stage_from(formats::write_stage(in.base, fixture::ignore_diagnostics));
}

Change added(std::size_t w, std::size_t p, std::string name) {
    return {.kind = Kind::added, .world = w, .place = p, .name = std::move(name)};
}
Change removed(std::size_t w, std::size_t p, std::string name) {
    return {.kind = Kind::removed, .world = w, .place = p, .name = std::move(name)};
}
Change renamed(std::size_t w, std::size_t p, std::string name, std::string old_name) {
    return {.kind = Kind::renamed,
            .world = w,
            .place = p,
            .name = std::move(name),
            .old_name = std::move(old_name)};
}
Change renumbered(std::size_t w, std::size_t p, std::string name, int from, int to) {
    return {.kind = Kind::renumbered,
            .world = w,
            .place = p,
            .name = std::move(name),
            .old_value = from,
            .new_value = to};
}
Change values(std::size_t w, std::size_t p, std::string name, int from, int to) {
    return {.kind = Kind::values_changed,
            .world = w,
            .place = p,
            .name = std::move(name),
            .old_value = from,
            .new_value = to};
}
Change moved(std::size_t w, std::size_t p, std::string name, std::size_t from_world,
             std::size_t from_place) {
    return {.kind = Kind::moved,
            .world = w,
            .place = p,
            .name = std::move(name),
            .from_world = from_world,
            .from_place = from_place};
}
// The first slots of worlds `first` to `last` moved by as many slots, world `first`'s from
// `from` to `to`.
Change slots_moved(std::size_t first, std::size_t last, int from, int to) {
    return {.kind = Kind::slots_moved,
            .world = first,
            .old_value = from,
            .new_value = to,
            .last_world = last};
}
// A change of a row that moved too, from place `from_place` of world `from_world`.
Change and_moved(Change change, std::size_t from_world, std::size_t from_place) {
    change.moved = true;
    change.from_world = from_world;
    change.from_place = from_place;
    return change;
}

formats::CharacterRecord& slot(formats::Stage& stage, std::size_t s) {
    return stage.palettes.characters.elements.at(s).record();
}

}  // namespace

TEST(Changes, EditsToASmallTableGiveTheirChangesAndOtherDifferencesOneFlag) {
    struct Case {
        const char* what;
        std::function<void(Table&)> edit_table;
        std::function<void(synth::InputSet&)> edit_inputs;  // for the new run
        std::function<void(formats::Stage&)> edit_old_output;
        Changes changes;
        bool elsewhere;
    };
    const auto none = [](auto&) {};
    const Case cases[] = {
        {"nothing changed", none, none, {}, {}, false},
        {"a row added at the end of a world",
         [](Table& t) { t.insert(find(t, "j") + 1, row(1, "x", 30)); },
         none,
         {},
         {added(0, 10, "x")},
         false},
        {"a row added in the middle of a world",
         [](Table& t) { t.insert(find(t, "d"), row(1, "x", 30)); },
         none,
         {},
         {added(0, 3, "x")},
         false},
        {"a row removed",
         [](Table& t) { t.erase(find(t, "c")); },
         none,
         {},
         {removed(0, 2, "c")},
         false},
        {"a name changed",
         [](Table& t) { find(t, "c")->name = "cc"; },
         none,
         {},
         {renamed(0, 2, "cc", "c")},
         false},
        {"a number changed",
         [](Table& t) { find(t, "c")->number = 33; },
         none,
         {},
         {renumbered(0, 2, "c", 3, 33)},
         false},
        {"a value changed",
         [](Table& t) { find(t, "c")->values[2] += 5; },
         none,
         {},
         {values(0, 2, "c", 8, 13)},
         false},
        {"a name and a value changed",
         [](Table& t) {
             find(t, "c")->values[5] = -2;
             find(t, "c")->name = "cc";
         },
         none,
         {},
         {renamed(0, 2, "cc", "c"), values(0, 2, "cc", 8, 5)},
         false},
        {"a row moved to another world",
         [](Table& t) {
             Row c = *find(t, "c");
             t.erase(find(t, "c"));
             c.world = 2;
             t.insert(find(t, "m") + 1, c);
         },
         none,
         {},
         {moved(1, 4, "c", 0, 2)},
         false},
        // The longest common subsequence keeps c, the later of the two: b moved.
        {"two rows swapped",
         [](Table& t) { std::iter_swap(find(t, "b"), find(t, "c")); },
         none,
         {},
         {moved(0, 2, "b", 0, 1)},
         false},
        // Sorting the whole sheet by its name column sorts each world's rows.
        {"the whole table sorted by name",
         [](Table& t) {
             std::stable_sort(t.begin(), t.end(),
                              [](const Row& a, const Row& b) { return a.name < b.name; });
         },
         none,
         {},
         {moved(1, 3, "n", 1, 0), moved(2, 1, "p", 2, 0)},
         false},
        // World 1 keeps one row, and its block shrinks from 16 slots to 8: every later world
        // starts 8 slots earlier.
        {"a world emptied to its first row",
         [](Table& t) {
             t.erase(std::remove_if(t.begin(), t.end(),
                                    [](const Row& r) { return r.world == 1 && r.name != "a"; }),
                     t.end());
         },
         none,
         {},
         {removed(0, 1, "b"), removed(0, 2, "c"), removed(0, 3, "d"), removed(0, 4, "e"),
          removed(0, 5, "f"), removed(0, 6, "g"), removed(0, 7, "h"), removed(0, 8, "i"),
          removed(0, 9, "j"), slots_moved(1, 9, 48, 40)},
         false},
        // World 1 grows from 10 rows to 17 (a block of 24 slots), world 3 from 2 to 9 (16
        // slots): worlds 2 and 3 start 8 slots later, worlds 4 to 10 16 slots later.
        {"two worlds grown past their blocks",
         [](Table& t) {
             for (int r = 0; r < 7; ++r) {
                 t.insert(find(t, "j") + 1, row(1, "x" + std::to_string(r), 40 + r));
                 t.insert(find(t, "o") + 1, row(3, "y" + std::to_string(r), 50 + r));
             }
         },
         none,
         {},
         {added(0, 10, "x6"), added(0, 11, "x5"), added(0, 12, "x4"), added(0, 13, "x3"),
          added(0, 14, "x2"), added(0, 15, "x1"), added(0, 16, "x0"), slots_moved(1, 2, 48, 56),
          added(2, 2, "y6"), added(2, 3, "y5"), added(2, 4, "y4"), added(2, 5, "y3"),
          added(2, 6, "y2"), added(2, 7, "y1"), added(2, 8, "y0"), slots_moved(3, 9, 64, 80)},
         false},
        {"a row renamed and moved in its world",
         [](Table& t) {
             Row c = *find(t, "c");
             t.erase(find(t, "c"));
             c.name = "cc";
             t.insert(find(t, "g") + 1, c);
         },
         none,
         {},
         {and_moved(renamed(0, 6, "cc", "c"), 0, 2)},
         false},
        {"a row renumbered and moved to another world",
         [](Table& t) {
             Row c = *find(t, "c");
             t.erase(find(t, "c"));
             c.world = 2;
             c.number = 33;
             t.insert(find(t, "m") + 1, c);
         },
         none,
         {},
         {and_moved(renumbered(1, 4, "c", 3, 33), 0, 2)},
         false},
        // With b removed, d would stand where it stood (place 4); e moved before it.
        {"a row moved up by a removal above it, and another moved around it",
         [](Table& t) {
             t.erase(find(t, "b"));
             Row e = *find(t, "e");
             t.erase(find(t, "e"));
             t.insert(find(t, "d"), e);
         },
         none,
         {},
         {removed(0, 1, "b"), moved(0, 2, "e", 0, 4)},
         false},
        {"the stage template changed",
         none,
         [](synth::InputSet& s) { s.stage_template.flows[3].text = "changed"; },
         {},
         {},
         true},
        {"the default template changed",
         none,
         [](synth::InputSet& s) { s.default_template.name = "another default"; },
         {},
         {},
         true},
        {"a flow template changed",
         none,
         [](synth::InputSet& s) { s.next_world.text = "changed"; },
         {},
         {},
         true},
        {"the base stage changed outside the palette",
         none,
         [](synth::InputSet& s) { s.base.slot_texts[2] = "changed"; },
         {},
         {},
         true},
        {"the base stage's palette changed beyond the generated slots",
         none,
         [](synth::InputSet& s) { s.base.palette[230].name = "changed"; },
         {},
         {},
         true},
        {"the old output edited outside the palette",
         none,
         none,
         [](formats::Stage& old) { old.slot_table[5].value_1 ^= 1; },
         {},
         true},
        {"the old output's slot 5 edited",
         none,
         none,
         [](formats::Stage& old) { slot(old, 5).short_1 ^= 1; },
         {},
         true},
        {"the old output's slot 230 edited",
         none,
         none,
         [](formats::Stage& old) { slot(old, 230).short_1 ^= 1; },
         {},
         true},
        {"a character put into a filler slot of the old output",
         none,
         none,
         [](formats::Stage& old) { old.palettes.characters.elements[45] = slot(old, 5); },
         {},
         true},
        {"a stage character of the old output edited beyond its row's fields",
         none,
         none,
         [](formats::Stage& old) { slot(old, 33).short_1 ^= 1; },
         {},
         true},
        {"a base flow of the old output's progress character edited",
         none,
         none,
         [](formats::Stage& old) { slot(old, 1).flows[0].record().int_1 ^= 1; },
         {},
         true},
        {"a page text of the old output's progress character edited",
         none,
         none,
         [](formats::Stage& old) {
             auto& text = formats::payload_as<formats::Payload19>(
                              slot(old, 1).flows[7].record().commands[0].payload)
                              .text;
             text[0] = 'A';
         },
         {},
         true},
        {"the old output's progress character edited beyond its flows",
         none,
         none,
         [](formats::Stage& old) { slot(old, 1).name += " edited"; },
         {},
         true},
        {"a row removed, and the old output edited outside the palette",
         [](Table& t) { t.erase(find(t, "c")); },
         none,
         [](formats::Stage& old) { old.int_d ^= 1; },
         {removed(0, 2, "c")},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Table old_table = small_table();
        Table new_table = old_table;
        c.edit_table(new_table);
        synth::InputSet new_set = inputs_of(new_table);
        c.edit_inputs(new_set);

        const formats::Stage old_output = output_of(inputs_of(old_table), c.edit_old_output);
        Inputs now = load_as_a_run(new_set);
        const auto overwritten = characters_to_overwrite(now);
        ASSERT_EQ(fixture::rendered(generate(now)), std::vector<std::string>{});
        EXPECT_EQ(compare_outputs(old_output, now, overwritten),
                  (Comparison{.changes = c.changes, .differs_elsewhere = c.elsewhere}));
    }
}

// Counts the fields that a stage's field list names, those of a nested record one by one.
struct FieldCount {
    std::size_t count = 0;
    template <class... T>
    void operator()(const T&... f) {
        (field(f), ...);
    }
    template <class List>
    void list(formats::ListKind, const List&) {
        ++count;
    }
    template <class T>
    void field(const T& f) {
        if constexpr (formats::HasFields<FieldCount, const T>) {
            fields(*this, f);
        } else {
            ++count;
        }
    }
};

// An old output that differs from the new one in any one field of the stage (the palette's
// characters in their number only) differs elsewhere.
TEST(Changes, EachFieldOfTheStageBeyondThePaletteCharactersIsCompared) {
    using formats::Stage;
    struct Case {
        const char* field;
        std::function<void(Stage&)> edit;
    };
    const Case cases[] = {
        {"head", [](Stage& s) { s.head[3] ^= 1; }},
        {"block_a", [](Stage& s) { s.block_a[100] ^= 1; }},
        {"int_a", [](Stage& s) { s.int_a ^= 1; }},
        {"int_b", [](Stage& s) { s.int_b ^= 1; }},
        {"block_b", [](Stage& s) { s.block_b[0] ^= 1; }},
        {"text_a", [](Stage& s) { s.text_a.bytes[0] ^= 1; }},
        {"block_c", [](Stage& s) { s.block_c[223] ^= 1; }},
        {"palettes.records_a",
         [](Stage& s) { s.palettes.records_a.elements[1].record().int_4 ^= 1; }},
        {"palettes.characters, one fewer",
         [](Stage& s) {
             s.palettes.characters.elements.pop_back();
             --s.palettes.characters.count;
         }},
        {"palettes.items", [](Stage& s) { s.palettes.items.elements[0].record().short_8 ^= 1; }},
        {"numbered_records_a",
         [](Stage& s) { s.numbered_records_a.elements[0].record().number ^= 1; }},
        {"numbered_characters",
         [](Stage& s) { s.numbered_characters.elements[0].record().record.name += "x"; }},
        {"numbered_items",
         [](Stage& s) { s.numbered_items.elements[0].record().record.int_3 ^= 1; }},
        {"records_b", [](Stage& s) { s.records_b.elements[1].record().int_6 ^= 1; }},
        {"int_c", [](Stage& s) { s.int_c ^= 1; }},
        {"slot_table", [](Stage& s) { s.slot_table[999].value_2 ^= 1; }},
        {"int_d", [](Stage& s) { s.int_d ^= 1; }},
    };
    FieldCount stage_fields;
    fields(stage_fields, formats::blank<Stage>());
    EXPECT_EQ(std::size(cases), stage_fields.count) << "a case for each field of the stage";

    const synth::InputSet set = inputs_of(small_table());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const Stage old_output = output_of(set, c.edit);
        Inputs now = load_as_a_run(set);
        const auto overwritten = characters_to_overwrite(now);
        ASSERT_EQ(fixture::rendered(generate(now)), std::vector<std::string>{});
        EXPECT_EQ(compare_outputs(old_output, now, overwritten),
                  (Comparison{.changes = {}, .differs_elsewhere = true}));
    }
}

TEST(Changes, TheLayoutIsReadBackAsGenerationWroteIt) {
    for (int layout : {19, 22}) {
        SCOPED_TRACE(layout);
        // Worlds of 4, 5, 8 and 9 rows: a full first page alone, a page of one row after it,
        // two full pages, a third page of one row.
        synth::TableSpec shape{{4, 5, 8, 9, 4, 6, 10, 12, 7, 5}, 240, 110, layout};
        const synth::InputSet set = synth::input_set(shape);
        const formats::Stage output = output_of(set);
        const auto recovered = recover_layout(output);
        ASSERT_TRUE(recovered);

        const table::SystemTable t = fixture::load(set).table;
        const std::int32_t first_slots[] = {32, 40, 48, 56, 72, 80, 88, 104, 120, 128};
        for (std::size_t w = 0; w < table::world_count; ++w) {
            SCOPED_TRACE(w);
            const auto& rows = t.rows_by_world[w];
            ASSERT_EQ(recovered->worlds[w].size(), rows.size());
            for (std::size_t r = 0; r < rows.size(); ++r) {
                std::int32_t sum = 0;
                for (std::int32_t v : rows[r].values) sum += v;
                const LayoutRow expected{rows[r].name, rows[r].number, sum,
                                         first_slots[w] + static_cast<std::int32_t>(r)};
                EXPECT_EQ(recovered->worlds[w][r], expected) << r;
            }
        }
    }
}

TEST(Changes, ACharacterOnlyTheOldOutputHadBeyondSlot215IsADifference) {
    // World 10 grows from 104 rows (slots 112 to 215) to 112 (up to 223): the new output writes
    // slots 216 to 223, which the old one left as the base stage had them.
    Table old_table = small_table();
    for (int r = 1; r < 104; ++r) old_table.push_back(row(10, "z" + std::to_string(r), 100 + r));
    Table new_table = old_table;
    Changes added_rows;
    for (int r = 104; r < 112; ++r) {
        new_table.push_back(row(10, "z" + std::to_string(r), 100 + r));
        added_rows.push_back(added(9, static_cast<std::size_t>(r), "z" + std::to_string(r)));
    }
    for (bool edited : {false, true}) {
        SCOPED_TRACE(edited);
        const formats::Stage old_output = output_of(inputs_of(old_table), [&](formats::Stage& old) {
            if (edited) slot(old, 220).short_1 ^= 1;
        });
        Inputs now = load_as_a_run(inputs_of(new_table));
        const auto overwritten = characters_to_overwrite(now);
        EXPECT_EQ(overwritten.size(), 8u);
        ASSERT_EQ(fixture::rendered(generate(now)), std::vector<std::string>{});
        EXPECT_EQ(compare_outputs(old_output, now, overwritten),
                  (Comparison{.changes = added_rows, .differs_elsewhere = edited}));
    }
}

TEST(Changes, AStageThisProgramCouldNotHaveMadeHasNoLayout) {
    namespace progress = progress_character;
    const synth::InputSet set = inputs_of(small_table());
    struct Case {
        const char* what;
        std::function<void(formats::Stage&)> edit;
    };
    const auto flow = [](formats::Stage& s, std::size_t f) -> formats::FlowRecord& {
        return slot(s, progress::slot).flows.at(f).record();
    };
    const auto slot_named = [&](formats::Stage & s, std::size_t f, std::size_t c) -> auto& {
        return slot_of(formats::payload_as<formats::Payload14>(flow(s, f).commands.at(c).payload));
    };
    const Case cases[] = {
        {"a first-page flow of another world",
         [&](formats::Stage& s) { flow(s, 8).conditions[1].value = 1; }},
        {"a first-page flow naming another slot",
         [&](formats::Stage& s) { slot_named(s, 7, 6) = 40; }},
        {"a first-page flow whose spacer is not one",
         [&](formats::Stage& s) {
             formats::payload_as<formats::Payload19>(flow(s, 7).commands[2].payload).text += "x";
         }},
        {"a next-world flow of another counter",
         [&](formats::Stage& s) { flow(s, 19).conditions[2].counter_number = 999; }},
        {"a navigation flow gone",
         [&](formats::Stage& s) {
             auto& flows = slot(s, progress::slot).flows;
             flows.erase(flows.begin() + 21);
         }},
        // World 1's previous-page flow for page 0, after its two next-page flows.
        {"a previous-page flow naming another slot",
         [&](formats::Stage& s) { slot_named(s, 22, 8) = 99; }},
        {"a progress character with too few flows",
         [&](formats::Stage& s) { slot(s, progress::slot).flows.resize(18); }},
        {"a stage character whose counters disagree",
         [&](formats::Stage& s) {
             slot(s, 33)
                 .flows[stage_template::counters_flow]
                 .record()
                 .conditions[1]
                 .counter_number = 7;
         }},
        {"a stage character of another world's variant",
         [&](formats::Stage& s) { ++slot(s, 48).variant_number; }},
        {"a stage character with too few flows",
         [&](formats::Stage& s) { slot(s, 56).flows.resize(10); }},
        {"a palette of 215 characters",
         [](formats::Stage& s) { s.palettes.characters.elements.resize(215); }},
    };
    ASSERT_TRUE(recover_layout(output_of(set)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(recover_layout(output_of(set, [&](formats::Stage& s) {
            c.edit(s);
            s.palettes.characters.count =
                static_cast<std::int32_t>(s.palettes.characters.elements.size());
        })));
    }
    // The base stage itself: its progress character's flows are its own.
    EXPECT_FALSE(recover_layout(load_as_a_run(set).base));
}

TEST(Changes, AStageWhosePaletteEndsInsideItsLastWorldsBlockHasNoLayout) {
    // World 10 of 105 rows takes slots 112 to 216, and its block up to 223: a palette cut after
    // slot 216 holds its rows but not its filler.
    Table table = small_table();
    for (int r = 1; r < 105; ++r) table.push_back(row(10, "z" + std::to_string(r), 100 + r));
    const synth::InputSet set = inputs_of(table);
    ASSERT_TRUE(recover_layout(output_of(set)));
    EXPECT_FALSE(recover_layout(output_of(set, [](formats::Stage& s) {
        s.palettes.characters.elements.resize(217);
        s.palettes.characters.count = 217;
    })));
}

TEST(Changes, RowsLeftOutOfTheCommonOnesArePairedAsMovesThenByNameOrNumberInTheirGapThenAnywhere) {
    // Worlds of rows (name, number, sum); every world starts at the same slot.
    using Worlds = std::vector<std::vector<LayoutRow>>;
    const auto layout = [](const Worlds& worlds) {
        Layout l;
        for (std::size_t w = 0; w < worlds.size(); ++w) l.worlds[w] = worlds[w];
        return l;
    };
    struct Case {
        const char* what;
        Worlds old, now;
        Changes changes;
    };
    const Case cases[] = {
        {"a row inserted before a renamed one: the rename pairs across the insertion",
         {{{"a", 1, 6, 0}}},
         {{{"x", 5, 10, 0}, {"b", 1, 6, 0}}},
         {added(0, 0, "x"), renamed(0, 1, "b", "a")}},
        {"a row renamed and renumbered at once is another row",
         {{{"a", 1, 6, 0}}},
         {{{"b", 2, 6, 0}}},
         {removed(0, 0, "a"), added(0, 0, "b")}},
        {"rows paired across their gaps were renumbered and moved",
         {{{"a", 1, 6, 0}, {"m", 9, 14, 0}, {"z", 3, 8, 0}}},
         {{{"z", 4, 9, 0}, {"m", 9, 14, 0}, {"a", 2, 7, 0}}},
         {and_moved(renumbered(0, 0, "z", 3, 4), 0, 2), values(0, 0, "z", 8, 9),
          and_moved(renumbered(0, 2, "a", 1, 2), 0, 0), values(0, 2, "a", 6, 7)}},
        {"a row of the same gap is paired before one elsewhere",
         {{{"a", 1, 6, 0}, {"m", 9, 14, 0}, {"x", 5, 10, 0}}},
         {{{"q", 7, 12, 0}, {"b", 1, 6, 0}, {"m", 9, 14, 0}, {"y", 1, 6, 0}}},
         {added(0, 0, "q"), renamed(0, 1, "b", "a"), removed(0, 2, "x"), added(0, 3, "y")}},
        {"a row at the same place that keeps its name stays there",
         {{{"a", 1, 6, 0}, {"b", 2, 7, 0}, {"c", 3, 8, 0}}},
         {{{"c", 3, 8, 0}, {"b", 5, 7, 0}, {"a", 1, 6, 0}}},
         {moved(0, 0, "c", 0, 2), renumbered(0, 1, "b", 2, 5), moved(0, 2, "a", 0, 0)}},
        {"a move is found before a renumbering",
         {{{"a", 1, 6, 0}}, {{"b", 2, 7, 0}}},
         {{{"a", 7, 6, 0}}, {{"b", 2, 7, 0}, {"a", 1, 6, 0}}},
         {added(0, 0, "a"), moved(1, 1, "a", 0, 0)}},
        {"a moved row whose values changed",
         {{{"a", 1, 6, 0}, {"b", 2, 7, 0}}, {{"c", 3, 8, 0}}},
         {{{"a", 1, 6, 0}}, {{"b", 2, 70, 0}, {"c", 3, 8, 0}}},
         {moved(1, 0, "b", 0, 1), values(1, 0, "b", 7, 70)}},
        {"rows of one name and number are matched in their order",
         {{{"a", 1, 6, 0}, {"a", 1, 6, 0}}},
         {{{"a", 1, 6, 0}, {"a", 1, 16, 0}, {"a", 1, 6, 0}}},
         {values(0, 1, "a", 6, 16), added(0, 2, "a")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(compare_layouts(layout(c.old), layout(c.now)), c.changes);
    }
}

// Only the rows between those that both lists of a world begin and end with fill the matching's
// table, whose cells are bounded: one renamed row of 16,000 costs nothing, and a world whose first
// row moved to its end is matched as long as its table fits.
TEST(Changes, MatchingRowsFillsABoundedTableOfTheRowsBetweenTheCommonEnds) {
    const auto world = [](std::size_t rows) {
        std::vector<LayoutRow> w;
        for (std::size_t r = 0; r < rows; ++r) {
            const auto n = static_cast<std::int32_t>(r);
            w.push_back({"r" + std::to_string(r), n, n + 5, 32 + n});
        }
        return w;
    };
    const auto first_to_end = [](std::vector<LayoutRow> w) {
        std::rotate(w.begin(), w.begin() + 1, w.end());
        for (std::size_t r = 0; r < w.size(); ++r) w[r].slot = 32 + static_cast<std::int32_t>(r);
        return w;
    };
    Layout old, now;
    old.worlds[0] = world(16000);
    now.worlds[0] = old.worlds[0];
    now.worlds[0][8000].name = "renamed";
    EXPECT_EQ(compare_layouts(old, now), (Changes{renamed(0, 8000, "renamed", "r8000")}));

    // A table of (rows + 1)² cells.
    for (const std::size_t rows : {std::size_t{2895}, std::size_t{2896}}) {
        SCOPED_TRACE(rows);
        ASSERT_EQ((rows + 1) * (rows + 1) <= matching_cells, rows == 2895);
        old.worlds[0] = world(rows);
        now.worlds[0] = first_to_end(old.worlds[0]);
        const auto changes = compare_layouts(old, now);
        if (rows == 2895) {
            EXPECT_EQ(changes, (Changes{moved(0, rows - 1, "r0", 0, 0)}));
        } else {
            EXPECT_EQ(changes, std::nullopt);
        }
    }
}

// Rows left over by the matching are paired by their keys, not each with every other: a world's
// 16,000 rows moved into another are 16,000 moves.
TEST(Changes, ManyRowsMovedAreEachPairedOnce) {
    Layout old, now;
    for (std::int32_t r = 0; r < 16000; ++r)
        old.worlds[0].push_back({"r" + std::to_string(r), r, r + 5, 32 + r});
    now.worlds[1] = old.worlds[0];
    Changes expected;
    for (std::size_t r = 0; r < 16000; ++r)
        expected.push_back(moved(1, r, "r" + std::to_string(r), 0, r));
    const auto changes = compare_layouts(old, now);
    ASSERT_TRUE(changes);
    ASSERT_EQ(changes->size(), expected.size());
    const auto [first, _] = std::mismatch(changes->begin(), changes->end(), expected.begin());
    EXPECT_TRUE(first == changes->end())
        << "the first that differs: " << testing::PrintToString(*first);
}
