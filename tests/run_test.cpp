#include "generator/run.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "formats/stage.hpp"
#include "generator/input_files.hpp"
#include "tests/generator_fixture.hpp"
#include "tests/process.hpp"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

const fs::path output_name = fs::path(generator::output_file);

void write_inputs(const fs::path& folder, const synth::InputSet& set) {
    for (const auto& file : synth::input_files(set))
        write_file(folder / fs::path(file.name), file.bytes);
}

// The bytes that generation in memory, holding everything, gives for the same inputs.
std::vector<std::uint8_t> expected_output(const synth::InputSet& set) {
    const fixture::HeldRun held = fixture::run_holding_everything(set);
    EXPECT_EQ(held.problems, std::vector<std::string>{});
    return held.output;
}

}  // namespace

TEST(Run, WritesTheGeneratedStageAndPrintsNothing) {
    TempFolder folder;
    const synth::InputSet set = synth::input_set({});
    write_inputs(folder.path(), set);
    const auto inputs = snapshot(folder.path());

    const ProcessResult first = run_program(palette_gen(), folder.path());
    EXPECT_EQ(first.exit_code, 0) << first.err;
    EXPECT_EQ(first.out, "");
    EXPECT_EQ(first.err, "");
    const auto output = read_file(folder.path() / output_name);
    EXPECT_EQ(output, expected_output(set));

    // Inputs unchanged, nothing else left behind; a second run replaces the output identically.
    auto after = snapshot(folder.path());
    after.erase(output_name);
    EXPECT_EQ(after, inputs);
    write_file(folder.path() / output_name, {1, 2, 3});
    const ProcessResult second = run_program(palette_gen(), folder.path(), {{"ignored", "args"}});
    EXPECT_EQ(second.exit_code, 0) << second.err;
    EXPECT_EQ(read_file(folder.path() / output_name), output);
    EXPECT_EQ(read_file(folder.path() / fs::path(generator::backup_file)),
              (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(snapshot(folder.path()).size(), inputs.size() + 2);
}

// The run holds only the progress character and the characters it makes; every other element
// of the stage is checked, then copied back from the base file or re-encoded. Its output and
// its diagnostic lines must still be exactly those of generating the fully loaded inputs.
TEST(Run, OutputIsTheGenerationOfTheFullyLoadedInputs) {
    struct Case {
        const char* what;
        synth::InputSet set;
        bool normalised;
    };
    synth::TableSpec beyond_215;
    beyond_215.rows_per_world = {30, 25, 33, 8, 17, 30, 9, 40, 12, 30};
    beyond_215.palette_size = 420;
    synth::TableSpec exact_216;
    exact_216.palette_size = 216;
    synth::TableSpec exactly_needed = beyond_215;
    exactly_needed.palette_size = 32 + 32 + 32 + 40 + 8 + 24 + 32 + 16 + 40 + 16 + 32;
    synth::TableSpec heavy;
    heavy.flows_per_character = 3;
    heavy.row_command_number = 22;
    using synth::input_set;
    const Case cases[] = {
        {"rows below slot 216", input_set({}), false},
        {"rows beyond slot 215", input_set(beyond_215), false},
        {"a palette of 216", input_set(exact_216), false},
        {"a palette of just the slots needed", input_set(exactly_needed), false},
        {"heavier characters", input_set(heavy), false},
        {"texts and counts that reading normalises", input_set({}), true},
        {"... beyond slot 215", input_set(beyond_215), true},
        // The benchmark's shapes, small.
        {"weight spread over palette and numbered characters", synth::spread_input_set(1 << 20),
         false},
        {"a large default template", synth::default_template_input_set(32 << 10), false},
        {"many uncovered commands", synth::uncovered_input_set(5000), false},
        {"a long progress character", synth::long_progress_input_set(3000), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        synth::InputSet set = c.set;
        std::vector<synth::CharacterSpec*> characters;
        for (std::size_t slot : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{40},
                                 std::size_t{25}, set.base.palette.size() - 1}) {
            characters.push_back(&set.base.palette.at(slot));
        }
        characters.push_back(&set.base.numbered_characters[0]);
        // Uncovered commands in characters that are kept, replaced, numbered and the progress
        // character; an uncovered effect in an item.
        for (synth::CharacterSpec* character : characters) {
            character->flows[0].commands.push_back({3, ""});
        }
        set.base.items[0].effects.push_back(1);
        set.default_template.flows[1].commands.push_back({4, ""});
        if (c.normalised) {
            // One form of each kind in each of those characters, another in the templates.
            for (synth::CharacterSpec* character : characters) {
                character->name_form = synth::TextForm::early_zero;
                character->flows[0].commands.push_back({19, "m", synth::TextForm::no_zero});
                character->flows[0].commands.push_back({19, "", synth::TextForm::count_zero});
                character->flows.push_back({"negative", -1, -2, {}});
                character->flows.back().empty_commands_count = -3;
            }
            set.base.palette[5].flows.clear();
            set.base.palette[5].empty_flows_count = -1;
            set.default_template.name_form = synth::TextForm::count_negative;
            set.stage_template.flows[2].commands[0] = {19, "s", synth::TextForm::early_zero};
        }
        write_inputs(folder.path(), set);
        testing::internal::CaptureStdout();
        const std::vector<std::string> problems = generator::run_generation(folder.path());
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(problems, std::vector<std::string>{});
        const fixture::HeldRun held = fixture::run_holding_everything(set);
        ASSERT_EQ(held.problems, std::vector<std::string>{});
        EXPECT_EQ(printed, held.lines);
        EXPECT_EQ(read_file(folder.path() / output_name), held.output);
    }
}

TEST(Run, HelpAndVersionTouchNoFile) {
    TempFolder folder;
    for (const char* arg : {"--help", "--version"}) {
        SCOPED_TRACE(arg);
        const ProcessResult r = run_program(palette_gen(), folder.path(), {{arg}});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_NE(r.out.find("palette-gen"), std::string::npos);
        EXPECT_TRUE(fs::is_empty(folder.path()));
    }
}

TEST(Run, UncoveredCommandsPrintTheirLinesAndTheRunGoesOn) {
    TempFolder folder;
    synth::InputSet set = synth::input_set({});
    set.default_template.flows[1].commands.push_back({3, ""});  // six header bytes only
    write_inputs(folder.path(), set);
    const ProcessResult r = run_program(palette_gen(), folder.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Once when the template is read, once for each of its copies written with the stage.
    const auto output =
        formats::read_stage(read_file(folder.path() / output_name), fixture::ignore_diagnostics);
    std::size_t copies = 0;
    for (const auto& element : output.palettes.characters.elements) {
        const formats::CharacterRecord& c = element.record();
        if (c.flows.size() == 2 && c.flows[1].record().commands.size() == 3) ++copies;
    }
    EXPECT_GT(copies, 0u);
    const std::string line =
        "\x94\xF1\x91\xCE\x89\x9E\x82\xCC\x83\x52\x83\x7D\x83\x93\x83\x68\x94\xD4\x8D\x86\x82\xAA"
        "\x8E\x77\x92\xE8\x82\xB3\x82\xEA\x82\xDC\x82\xB5\x82\xBD\x81\x42\x0A";
    std::string expected;
    for (std::size_t i = 0; i < 1 + copies; ++i) expected += line;
    EXPECT_EQ(r.out, expected);
}

TEST(Run, EveryFailureNamesItsFileExitsOneAndWritesNothing) {
    struct Case {
        const char* what;
        std::function<void(synth::InputSet&)> change_set;
        std::function<void(const fs::path&)> change_files;
        std::string message;  // a whole line of standard error
    };
    using Set = synth::InputSet;
    const std::string stage = utf8(generator::base_stage_file);
    const std::string tmpl = utf8(generator::stage_template_file);
    const std::string csv = utf8(generator::system_table_file);
    const std::string next_page = utf8(generator::next_page_file);
    const std::vector<Case> cases = {
        {"missing table", nullptr,
         [](const fs::path& f) { fs::remove(f / fs::path(generator::system_table_file)); },
         "palette-gen: " + csv + ": no such file"},
        {"missing flow", nullptr,
         [](const fs::path& f) { fs::remove(f / fs::path(generator::next_page_file)); },
         "palette-gen: " + next_page +
             ": no such file (it must be in the folder the program runs in)"},
        {"a folder in place of the stage", nullptr,
         [](const fs::path& f) {
             fs::remove(f / fs::path(generator::base_stage_file));
             fs::create_directory(f / fs::path(generator::base_stage_file));
         },
         "palette-gen: " + stage + ": is a folder, not an input file"},
        {"truncated stage", nullptr,
         [](const fs::path& f) {
             const auto p = f / fs::path(generator::base_stage_file);
             auto bytes = read_file(p);
             bytes.resize(bytes.size() - 5000);
             write_file(p, bytes);
         },
         "palette-gen: " + stage + ": slot "},
        {"wrong command in the stage template",
         [](Set& s) {
             s.stage_template.flows[0].commands[0] = {5, ""};
         },
         nullptr,
         "palette-gen: " + tmpl +
             ": flow 0, command 0 is a number-5 command; generation needs a number-20 command "
             "there"},
        {"row command of another layout",
         [](Set& s) {
             s.stage_template.flows[0].commands[18] = {27, ""};
         },
         nullptr,
         "palette-gen: " + tmpl +
             ": flow 0, command 18 is a number-27 command; generation needs a number-19 or "
             "number-22 command there"},
        {"stage template with too few flows", [](Set& s) { s.stage_template.flows.resize(15); },
         nullptr,
         "palette-gen: " + tmpl + ": the character has 15 flows; generation needs at least 16"},
        {"flow 13 with one condition", [](Set& s) { s.stage_template.flows[13].conditions = 1; },
         nullptr,
         "palette-gen: " + tmpl + ": flow 13 has 1 conditions; generation needs at least 2"},
        {"palette too small", [](Set& s) { s.base.palette.resize(215); }, nullptr,
         "palette-gen: " + stage +
             ": the character palette holds 215 characters; generation needs 216 for the system "
             "table's rows (slots 32 to 215)"},
        {"progress character too short", [](Set& s) { s.base.palette[1].flows.resize(102); },
         nullptr,
         "palette-gen: " + stage +
             ": palette character 1 (the progress character) has 102 flows; generation needs at "
             "least 103"},
        {"grand total command of another number",
         [](Set& s) {
             s.base.palette[1].flows[2].commands[3] = {17, "x"};
         },
         nullptr,
         "palette-gen: " + stage +
             ": palette character 1, flow 2, command 3 is a number-17 command; generation needs a "
             "number-19 command there"},
        {"a world without rows",
         [](Set& s) {
             s.table_csv = synth::table_csv({4, 4, 0, 4, 4, 4, 4, 4, 4, 4});
         },
         nullptr, "palette-gen: " + csv + ": world 3 has no rows; every world needs at least one"},
        {"a bad table row", [](Set& s) { s.table_csv += "3,x,12a\r\n"; }, nullptr,
         "palette-gen: " + csv + ":72:3: "},  // 70 rows above
        {"first-page template with nine commands", [](Set& s) { s.first_page.commands.resize(9); },
         nullptr,
         "palette-gen: " + utf8(generator::first_page_file) +
             ": the flow has 9 commands; generation needs at least 10"},
        {"page template with a message where a slot command belongs",
         [](Set& s) {
             s.next_page.commands[8] = {19, "x"};
         },
         nullptr,
         "palette-gen: " + next_page +
             ": command 8 is a number-19 command; generation needs a number-14 command there"},
        {"next-world template with two conditions", [](Set& s) { s.next_world.conditions = 2; },
         nullptr,
         "palette-gen: " + utf8(generator::next_world_file) +
             ": the flow has 2 conditions; generation needs at least 3"},
        {"a folder in place of the output", nullptr,
         [](const fs::path& f) {
             fs::remove(f / output_name);
             fs::create_directories(f / output_name / "inside");
         },
         "palette-gen: " + utf8(generator::output_file) +
             " is a folder, so the output cannot be written there\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        synth::InputSet set = synth::input_set({});
        if (c.change_set) c.change_set(set);
        write_inputs(folder.path(), set);
        write_file(folder.path() / output_name, {'o', 'l', 'd'});
        if (c.change_files) c.change_files(folder.path());
        const auto before = snapshot(folder.path());

        const ProcessResult r = run_program(palette_gen(), folder.path());
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
        EXPECT_EQ(r.err.back(), '\n');
        EXPECT_EQ(snapshot(folder.path()), before);
    }
}

TEST(Run, ReportsEveryUnreadableFileAndEveryShapeProblem) {
    TempFolder folder;
    synth::InputSet set = synth::input_set({});
    set.first_page.commands[6] = {1, ""};
    set.previous_page.conditions = 1;
    write_inputs(folder.path(), set);
    const std::vector<std::string> problems = generator::run_generation(folder.path());
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_NE(problems[0].find("command 6 is a number-1 command"), std::string::npos);
    EXPECT_NE(problems[1].find("the flow has 1 conditions"), std::string::npos);

    fs::remove(folder.path() / fs::path(generator::default_template_file));
    fs::remove(folder.path() / fs::path(generator::next_world_file));
    EXPECT_EQ(generator::run_generation(folder.path()).size(), 2u);
    EXPECT_FALSE(fs::exists(folder.path() / output_name));
}
