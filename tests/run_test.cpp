#include "program/run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "formats/stage.hpp"
#include "platform/system.hpp"
#include "program/console_text.hpp"
#include "program/file_names.hpp"
#include "program/line_wrap.hpp"
#include "program/problems.hpp"
#include "tests/generator_fixture.hpp"
#include "tests/process.hpp"
#include "tests/program_lines.hpp"

using namespace testsupport;
using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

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
    synth::write_inputs(folder.path(), set);
    const auto inputs = snapshot(folder.path());

    const ProcessResult first = run_program(palette_gen(), folder.path());
    EXPECT_EQ(first.exit_code, 0) << first.err;
    EXPECT_EQ(first.out, "");
    EXPECT_EQ(first.err, "");
    const auto output = read_file(folder.path() / output_name);
    EXPECT_EQ(output, expected_output(set));

    // Inputs unchanged, nothing else left behind but the record; a second run replaces the
    // output identically, the bytes that another program wrote over the output kept first.
    auto after = snapshot(folder.path());
    after.erase(output_name);
    after.erase(record_name);
    EXPECT_EQ(after, inputs);
    write_file(folder.path() / output_name, {1, 2, 3});
    // The folder given as an argument works as running in it; so does a file dropped from it.
    TempFolder elsewhere;
    const ProcessResult second =
        run_program(palette_gen(), elsewhere.path(), {{folder.path().string()}});
    EXPECT_EQ(second.exit_code, 0) << second.err;
    EXPECT_EQ(read_file(folder.path() / output_name), output);
    EXPECT_EQ(read_file(folder.path() / fs::path(program::backup_file)),
              (std::vector<std::uint8_t>{1, 2, 3}));
    ASSERT_EQ(names_in(folder.path() / kept_name).size(), 1u);
    const fs::path kept = kept_name / fs::u8path(names_in(folder.path() / kept_name)[0]);
    EXPECT_EQ(read_file(folder.path() / kept), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(second.err, problem_line(program::msg::kept_edited_output(
                              program::FileName{utf8(program::output_file)},
                              program::Path{utf8(kept.u8string())})) +
                              "\n");
    // The inputs, the output, the backup, the record, the kept folder and its one file.
    EXPECT_EQ(snapshot(folder.path()).size(), inputs.size() + 5);
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));

    // The same output again leaves the output and the backup as they were.
    write_file(folder.path() / fs::path(program::backup_file), {4, 5});
    const auto output_time = fs::last_write_time(folder.path() / output_name);
    const ProcessResult third =
        run_program(palette_gen(), elsewhere.path(),
                    {{(folder.path() / fs::path(program::system_table_file)).string()}});
    EXPECT_EQ(third.exit_code, 0) << third.err;
    EXPECT_EQ(fs::last_write_time(folder.path() / output_name), output_time);
    EXPECT_EQ(read_file(folder.path() / fs::path(program::backup_file)),
              (std::vector<std::uint8_t>{4, 5}));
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
        synth::write_inputs(folder.path(), set);
        testing::internal::CaptureStdout();
        const program::RunReport report =
            program::run_generation({folder.path(), program::Language::english, true});
        std::fflush(stdout);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(fixture::rendered(report.problems), std::vector<std::string>{});
        const fixture::HeldRun held = fixture::run_holding_everything(set);
        ASSERT_EQ(held.problems, std::vector<std::string>{});
        EXPECT_EQ(printed, held.lines);
        EXPECT_EQ(read_file(folder.path() / output_name), held.output);
    }
}

TEST(Run, HelpAndVersionTouchNoFile) {
    TempFolder folder;
    for (const char* arg : {"--help", "-h", "/?", "--version"}) {
        SCOPED_TRACE(arg);
        const ProcessResult r = run_program(palette_gen(), folder.path(), {{arg}});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_NE(r.out.find("palette-gen"), std::string::npos);
        if (std::string_view(arg) != "--version") {
            // The usage names every input and the output.
            for (const program::NamedInput& input : program::named_inputs)
                EXPECT_NE(r.out.find(utf8(input.name)), std::string::npos) << utf8(input.name);
            EXPECT_NE(r.out.find(utf8(program::output_file)), std::string::npos);
        }
        EXPECT_TRUE(fs::is_empty(folder.path()));
    }
}

// The help fits a console of 80 or of 60 columns in either language, wrapped as every message
// is: no name broken, no line that begins with a closing mark, the descriptions in one column.
TEST(Run, TheHelpIsWrappedToTheConsole) {
    namespace msg = program::msg;
    using program::FileName;
    for (const program::Language language :
         {program::Language::japanese, program::Language::english}) {
        std::vector<FileName> names;
        for (const program::NamedInput& input : program::named_inputs)
            names.push_back(FileName{utf8(input.name)});
        const program::Message usage = msg::usage(
            names[0], names[1], names[2], names[3], names[4], names[5], names[6], names[7],
            FileName{utf8(program::output_file)}, FileName{utf8(program::backup_file)});
        for (const std::size_t width : {std::size_t{80}, std::size_t{60}}) {
            SCOPED_TRACE(width);
            const std::string help = program::page_text(usage, width, language);
            std::size_t descriptions = 0;
            for (std::size_t at = 0; at < help.size();) {
                const std::size_t end = help.find('\n', at);
                const std::string line = help.substr(at, end - at);
                EXPECT_LE(program::columns_of(line, language), width - 1) << line;
                const std::size_t first = line.find_first_not_of(' ');
                const std::string text = first == std::string::npos ? "" : line.substr(first);
                for (const char* mark : {"）", "。", "、", "」"})
                    EXPECT_FALSE(text.starts_with(mark)) << line;
                if (line.starts_with("      ")) ++descriptions;
                at = end + 1;
            }
            // Each name stands whole on a line of its own.
            for (const FileName& name : names)
                EXPECT_NE(help.find("\n  " + name.text + "\n"), std::string::npos) << name.text;
            EXPECT_NE(help.find("palette-gen.exe"), std::string::npos);
            EXPECT_GE(descriptions, 12u);  // the eight inputs and the four options
        }
    }
}

// A first start where the inputs are not (the folder the zip was unpacked into) is one message:
// the folder once, the missing files one to a line, and what to do. With fewer missing, one
// line each, the folder named once.
TEST(Run, AFirstStartWithoutTheInputsIsOneMessage) {
    namespace msg = program::msg;
    using program::FileName;
    using program::Message;
    const program::Language language = program::user_language();
    const auto rendered = [&](const program::RunReport& report) {
        std::vector<std::string> lines;
        for (const Message& m : report.problems) lines.push_back(program::render(m, language));
        return lines;
    };
    TempFolder folder;
    const program::RunOptions options{folder.path(), language, false};
    const program::Path where = program::shown_folder(folder.path());

    // All eight missing, one of them present under a near name.
    write_file(folder.path() / fs::path(u8"翠ルーン聖堂システム.csv.txt"), {1});
    program::MessageList lines{msg::first_run_folder(where), msg::first_run_missing_files()};
    for (const program::NamedInput& input : program::named_inputs) {
        const FileName file{utf8(input.name)};
        lines.push_back(msg::list_item(
            input.input == generator::Input::system_table
                ? msg::first_run_near_miss(
                      file, {msg::file_name(FileName{"翠ルーン聖堂システム.csv.txt"})})
                : msg::file_name(file)));
    }
    if (platform::folders_are_dropped_onto_programs()) {
        lines.push_back(msg::first_run_try_sample(FileName{utf8(program::sample_folder)}));
        lines.push_back(msg::first_run_own_folder());
    } else {
        lines.push_back(msg::first_run_try_examples());
    }
    // The tests' folders lie under the temporary folder, which on Windows says "unpack the zip".
    const Message expected = platform::in_temporary_folder(folder.path())
                                 ? msg::first_run_from_zip(program::Lines{lines})
                                 : msg::first_run_all(program::Lines{lines});
    const program::RunReport all = program::run_generation(options);
    ASSERT_EQ(all.problems.size(), 1u) << testing::PrintToString(rendered(all));
    EXPECT_EQ(all.problems[0], expected);
    if (!platform::folders_are_dropped_onto_programs()) {
        // The exact lines, in English.
        const std::string csv = utf8(program::system_table_file);
        std::string text = "the 8 files it needs are not in this folder\n  folder: " + where.text +
                           "\n  missing files:\n";
        for (const program::NamedInput& input : program::named_inputs) {
            text += "    " + utf8(input.name);
            if (input.input == generator::Input::system_table)
                text += " (a file of a similar name: 翠ルーン聖堂システム.csv.txt)";
            text += "\n";
        }
        text += "  To try it, give it the folder of the samples: palette-gen examples";
        EXPECT_EQ(program::render(all.problems[0], program::Language::english), text);
    }

    // Three missing: one line each, the folder in the first alone.
    TempFolder some;
    synth::write_inputs(some.path(), synth::input_set({}));
    for (const auto name :
         {program::default_template_file, program::next_world_file, program::previous_page_file})
        fs::remove(some.path() / fs::path(name));
    const program::RunReport three = program::run_generation({some.path(), language, false});
    ASSERT_EQ(three.problems.size(), 3u);
    EXPECT_EQ(three.problems[0], msg::input_missing(FileName{utf8(program::default_template_file)},
                                                    program::shown_folder(some.path())));
    EXPECT_EQ(three.problems[1], msg::input_missing_here(FileName{utf8(program::next_world_file)}));
    EXPECT_EQ(three.problems[2],
              msg::input_missing_here(FileName{utf8(program::previous_page_file)}));

    // The first start is five missing or more: four are four lines, five and six one message
    // that counts them.
    for (const std::size_t missing : {4u, 5u, 6u}) {
        SCOPED_TRACE(std::to_string(missing) + " missing");
        TempFolder f;
        synth::write_inputs(f.path(), synth::input_set({}));
        for (std::size_t i = 0; i < missing; ++i)
            fs::remove(f.path() / fs::path(program::named_inputs[i].name));
        const program::RunReport r = program::run_generation({f.path(), language, false});
        if (missing < 5) {
            EXPECT_EQ(r.problems.size(), missing) << testing::PrintToString(rendered(r));
            continue;
        }
        ASSERT_EQ(r.problems.size(), 1u) << testing::PrintToString(rendered(r));
        const program::MessageId first_start = platform::in_temporary_folder(f.path())
                                                   ? program::MessageId::first_run_from_zip
                                                   : program::MessageId::first_run;
        EXPECT_EQ(r.problems[0].id(), first_start);
        if (first_start == program::MessageId::first_run) {
            EXPECT_EQ(r.problems[0].args()[0], program::Arg(program::Quantity(missing)));
        }
    }
}

// The folder that holds the game's folder, dropped in its place: the message names the folder
// inside that holds the inputs (not the package's samples, which a first start suggests anyway,
// nor one that holds a few of them).
TEST(Run, TheFolderAboveTheGamesNamesTheFolderInside) {
    namespace msg = program::msg;
    using program::FileName;
    TempFolder parent;
    if (platform::in_temporary_folder(parent.path()))
        GTEST_SKIP() << "the test's folders are where a run from inside a zip starts";
    const program::Language language = program::user_language();
    const fs::path game = parent.path() / fs::path(u8"翠ルーン聖堂");
    for (const fs::path& f : {game, parent.path() / fs::path(program::sample_folder),
                              parent.path() / fs::path(u8"素材")}) {
        fs::create_directories(f);
        synth::write_inputs(f, synth::input_set({}));
    }
    for (const auto name : {program::base_stage_file, program::default_template_file,
                            program::stage_template_file, program::system_table_file})
        fs::remove(parent.path() / fs::path(u8"素材") / fs::path(name));  // four left
    fs::remove(game / fs::path(program::previous_page_file));
    const program::Lines folder{{msg::first_run_folder(program::shown_folder(parent.path()))}};
    const FileName inside{utf8(u8"翠ルーン聖堂")};
    const program::Message expected = platform::folders_are_dropped_onto_programs()
                                          ? msg::first_run_folder_inside(inside, 7, folder)
                                          : msg::first_run_folder_inside_given(inside, 7, folder);
    const program::RunReport report = program::run_generation({parent.path(), language, false});
    ASSERT_EQ(report.problems.size(), 1u) << testing::PrintToString(report.problems);
    EXPECT_EQ(report.problems[0], expected);
    if (!platform::folders_are_dropped_onto_programs()) {
        EXPECT_EQ(
            program::render(report.problems[0], program::Language::english),
            "the files it needs are not in this folder, but 7 of them are in the 翠ルーン聖堂 "
            "folder inside it; give that folder\n  folder: " +
                program::shown_folder(parent.path()).text);
    }

    // With the samples alone inside, the first start as it is.
    fs::remove_all(game);
    const program::RunReport samples = program::run_generation({parent.path(), language, false});
    ASSERT_EQ(samples.problems.size(), 1u);
    EXPECT_EQ(samples.problems[0].id(), program::MessageId::first_run_all);
}

// A typo or a path that is not there must not run a generation that overwrites the output.
TEST(Run, UsageErrorsExitTwoAndWriteNothing) {
    TempFolder folder, other;
    synth::write_inputs(folder.path(), synth::input_set({}));
    write_file(other.path() / "a.csv", {'x'});
    write_file(other.path() / "palette-gen-1.0.0-windows-x64.zip", {'P', 'K'});
    const auto before = snapshot(folder.path());
    namespace msg = program::msg;
    struct Case {
        std::vector<std::string> args;
        program::Message expected;
    };
    const std::string here = utf8(program::system_table_file);
    const std::string there = (other.path() / "a.csv").string();
    const Case cases[] = {
        {{"--hlep"}, msg::unknown_option(program::Text{"--hlep"})},
        {{"-x"}, msg::unknown_option(program::Text{"-x"})},
        {{"no such folder"}, msg::path_not_found(program::Path{"no such folder"})},
        {{here, there}, msg::several_folders(program::Path{here}, program::Path{there})},
        {{(other.path() / "palette-gen-1.0.0-windows-x64.zip").string()},
         msg::zip_file_given(program::FileName{"palette-gen-1.0.0-windows-x64.zip"})},
    };
    const program::Language language = program::user_language();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const ProcessResult r = run_program(palette_gen(), folder.path(), {c.args});
        EXPECT_EQ(r.exit_code, 2);
        const std::string first_line = r.err.substr(0, r.err.find('\n'));
        EXPECT_EQ(first_line, "palette-gen: " + program::render(c.expected, language));
        EXPECT_NE(r.err.find(program::render(msg::usage_hint(), language)), std::string::npos);
        EXPECT_EQ(snapshot(folder.path()), before);
    }
}

TEST(Run, UncoveredCommandsPrintTheirLinesAndTheRunGoesOn) {
    TempFolder folder;
    synth::InputSet set = synth::input_set({});
    set.default_template.flows[1].commands.push_back({3, ""});  // six header bytes only
    synth::write_inputs(folder.path(), set);
    const ProcessResult r = run_program(palette_gen(), folder.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // One warning on standard error for the file that holds the number.
    EXPECT_EQ(r.err,
              "palette-gen: " +
                  program::render(program::msg::warning_uncovered_commands(
                                      program::FileName{utf8(program::default_template_file)}, 1),
                                  program::user_language()) +
                  "\n");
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

namespace {

using program::FileName;
using program::Message;
using program::MessageId;
namespace msg = program::msg;

// What a case expects: the whole message, or (where its last fields are offsets that only the
// layout fixes) its entry and its first fields.
struct Expected {
    MessageId id;
    std::vector<program::Arg> fields;  // all of them, or the first ones
    bool all_fields = true;
};

Expected whole(const Message& m) { return {m.id(), m.args()}; }
Expected starting(MessageId id, std::vector<program::Arg> first) {
    return {id, std::move(first), false};
}

void expect_problem(const Message& actual, const Expected& expected) {
    EXPECT_EQ(actual.id(), expected.id) << program::render(actual, program::Language::english);
    if (expected.all_fields) {
        EXPECT_EQ(actual.args(), expected.fields)
            << program::render(actual, program::Language::english);
        return;
    }
    ASSERT_GE(actual.args().size(), expected.fields.size());
    for (std::size_t i = 0; i < expected.fields.size(); ++i)
        EXPECT_EQ(actual.args()[i], expected.fields[i]) << "field " << i + 1;
}

}  // namespace

// Each case makes one kind of problem happen. In-process, the run must report exactly that
// message, in both languages a line of its own; the program itself must exit 1 with that line
// in the user's language and leave the folder as it was.
TEST(Run, EveryKindOfProblemIsOneMessageOfItsFile) {
    struct Case {
        const char* what;
        std::function<void(synth::InputSet&)> change_set;
        std::function<void(const fs::path&)> change_files;
        std::function<Expected(const fs::path& folder)> expected;
    };
    using Set = synth::InputSet;
    const FileName stage{utf8(program::base_stage_file)};
    const FileName tmpl{utf8(program::stage_template_file)};
    const FileName csv{utf8(program::system_table_file)};
    const FileName next_page{utf8(program::next_page_file)};
    const FileName first_page{utf8(program::first_page_file)};
    const Message the_flow = msg::subject_template_flow();
    const auto flow = [](int n) { return msg::subject_flow(n); };
    const auto in_folder = [](const fs::path& f, std::u8string_view name) {
        return f / fs::path(name);
    };
    const std::vector<Case> cases = {
        {"missing table", nullptr,
         [&](const fs::path& f) { fs::remove(in_folder(f, program::system_table_file)); },
         [&](const fs::path& f) {
             return whole(msg::input_missing(csv, program::Path{program::display_path(f)}));
         }},
        {"the table saved with a hidden .txt", nullptr,
         [&](const fs::path& f) {
             fs::rename(in_folder(f, program::system_table_file),
                        f / fs::path(std::u8string(program::system_table_file) + u8".txt"));
         },
         [&](const fs::path& f) {
             return whole(msg::input_near_miss(csv, FileName{csv.text + ".txt"},
                                               msg::name_extra_extension(program::Text{".txt"}),
                                               program::Path{program::display_path(f)}));
         }},
        {"a folder in place of the stage", nullptr,
         [&](const fs::path& f) {
             fs::remove(in_folder(f, program::base_stage_file));
             fs::create_directory(in_folder(f, program::base_stage_file));
         },
         [&](const fs::path&) { return whole(msg::input_is_folder(stage)); }},
        {"truncated stage", nullptr,
         [&](const fs::path& f) {
             const auto p = in_folder(f, program::base_stage_file);
             auto bytes = read_file(p);
             bytes.resize(bytes.size() - 5000);
             write_file(p, bytes);
         },
         [&](const fs::path&) {
             return starting(MessageId::file_cut_short, {stage, msg::kind_stage()});
         }},
        {"a character file saved under the stage's name", nullptr,
         [&](const fs::path& f) {
             // Bytes copied by hand: the MinGW C++ library's copy_file refuses to overwrite.
             write_file(in_folder(f, program::base_stage_file),
                        read_file(in_folder(f, program::default_template_file)));
         },
         [&](const fs::path&) {
             return starting(MessageId::file_of_another_kind,
                             {stage, msg::kind_stage(), msg::kind_character()});
         }},
        {"bytes after the stage", nullptr,
         [&](const fs::path& f) {
             const auto p = in_folder(f, program::base_stage_file);
             auto bytes = read_file(p);
             bytes.insert(bytes.end(), {1, 2, 3});
             write_file(p, bytes);
         },
         [&](const fs::path& f) {
             const auto size = fs::file_size(in_folder(f, program::base_stage_file)) - 3;
             return whole(
                 msg::bytes_after_stage(stage, 3, program::Detail{msg::place_end_of_stage(size)}));
         }},
        {"wrong command in the stage template",
         [](Set& s) {
             s.stage_template.flows[0].commands[0] = {5, ""};
         },
         nullptr,
         [&](const fs::path&) { return whole(msg::wrong_command(tmpl, flow(0), 0, 5, 20)); }},
        {"row command of another layout",
         [](Set& s) {
             s.stage_template.flows[0].commands[18] = {27, ""};
         },
         nullptr,
         [&](const fs::path&) {
             return whole(msg::wrong_command_two(tmpl, flow(0), 18, 27, 19, 22));
         }},
        {"stage template with too few flows", [](Set& s) { s.stage_template.flows.resize(15); },
         nullptr,
         [&](const fs::path&) {
             return whole(msg::too_few_flows(tmpl, msg::subject_template_character(), 15, 16));
         }},
        {"flow 13 with one condition", [](Set& s) { s.stage_template.flows[13].conditions = 1; },
         nullptr,
         [&](const fs::path&) { return whole(msg::too_few_conditions(tmpl, flow(13), 1, 2)); }},
        {"palette too small",
         [](Set& s) {
             s.table_csv = synth::table_csv({4, 5, 8, 9, 4, 6, 10, 12, 7, 150});
             s.base.palette.resize(230);
         },
         nullptr,
         [&](const fs::path&) {
             const int rows[] = {4, 5, 8, 9, 4, 6, 10, 12, 7, 150};
             const int slots[] = {8, 8, 8, 16, 8, 8, 16, 16, 8, 152};
             program::MessageList worlds;
             for (int w = 0; w < 10; ++w)
                 worlds.push_back(msg::palette_world_slots(w + 1, rows[w], slots[w]));
             return whole(msg::palette_too_small(
                 stage, 32 + 248 - 230, program::Detail{msg::palette_slots_needed(32 + 248, 230)},
                 program::Lines{worlds}));
         }},
        {"progress character too short", [](Set& s) { s.base.palette[1].flows.resize(102); },
         nullptr,
         [&](const fs::path&) {
             return whole(msg::too_few_flows(stage, msg::subject_progress_character(), 102, 103));
         }},
        {"grand total command of another number",
         [](Set& s) {
             s.base.palette[1].flows[2].commands[3] = {17, "x"};
         },
         nullptr,
         [&](const fs::path&) {
             return whole(msg::wrong_command(stage, msg::subject_progress_flow(2), 3, 17, 19));
         }},
        {"a world without rows",
         [](Set& s) {
             s.table_csv = synth::table_csv({4, 4, 0, 4, 4, 4, 4, 4, 4, 4});
         },
         nullptr, [&](const fs::path&) { return whole(msg::table_world_without_rows(csv, 3)); }},
        {"a number that is not one", [](Set& s) { s.table_csv += "3,x,12a\r\n"; }, nullptr,
         [&](const fs::path&) {  // 70 rows and the header above
             return whole(msg::table_cell(csv, 72, program::Text{"C"}, msg::column_number(),
                                          msg::table_not_a_number(program::CellText{"12a"})));
         }},
        {"a name too long", [](Set& s) { s.table_csv += "3," + std::string(120, 'n') + ",5\r\n"; },
         nullptr,
         [&](const fs::path&) {
             return whole(msg::table_cell(csv, 72, program::Text{"B"}, msg::column_name(),
                                          msg::table_name_too_long(120)));
         }},
        {"Shift-JIS cells in a table with the UTF-8 mark",
         [](Set& s) {
             s.table_csv = "\xEF\xBB\xBFworld,name,number\r\n";
             for (int w = 1; w <= 10; ++w) s.table_csv += std::to_string(w) + ",name,1\r\n";
             s.table_csv += "3,\x82\xA0,\x82\xA0\r\n4,\x82\xA0,5\r\n";
         },
         nullptr,
         [&](const fs::path&) {  // the first row that is not UTF-8, once
             return whole(msg::table_bad_utf8(csv, 12));
         }},
        {"a table saved as UTF-16",
         [](Set& s) { s.table_csv = "\xFF\xFEw\0o\0r\0l\0d\0\r\0\n\0"s; }, nullptr,
         [&](const fs::path&) { return whole(msg::table_utf16(csv)); }},
        {"a table saved as big-endian UTF-16",
         [](Set& s) { s.table_csv = "\xFE\xFF\0w\0o\0r\0l\0d\0\r\0\n"s; }, nullptr,
         [&](const fs::path&) { return whole(msg::table_utf16(csv)); }},
        {"first-page template with nine commands", [](Set& s) { s.first_page.commands.resize(9); },
         nullptr,
         [&](const fs::path&) {
             return whole(msg::too_few_commands(first_page, the_flow, 9, 10));
         }},
        {"page template with a message where a slot command belongs",
         [](Set& s) {
             s.next_page.commands[8] = {19, "x"};
         },
         nullptr,
         [&](const fs::path&) {
             return whole(msg::wrong_command(next_page, the_flow, 8, 19, 14));
         }},
        {"next-world template with two conditions", [](Set& s) { s.next_world.conditions = 2; },
         nullptr,
         [&](const fs::path&) {
             return whole(
                 msg::too_few_conditions(FileName{utf8(program::next_world_file)}, the_flow, 2, 3));
         }},
        {"a table saved tab-separated",
         [](Set& s) { std::replace(s.table_csv.begin(), s.table_csv.end(), ',', '\t'); }, nullptr,
         [&](const fs::path&) { return whole(msg::table_tab_separated(csv)); }},
        {"a line break in a cell, the line after it not reported",
         [](Set& s) { s.table_csv += "3,\"x\r\ny\",5\r\n"; }, nullptr,
         [&](const fs::path&) {
             return whole(msg::table_cell(csv, 72, program::Text{"B"}, msg::column_name(),
                                          msg::table_line_break_in_cell()));
         }},
        {"a decimal", [](Set& s) { s.table_csv += "3,x,1.5\r\n"; }, nullptr,
         [&](const fs::path&) {
             return whole(msg::table_cell(csv, 72, program::Text{"C"}, msg::column_number(),
                                          msg::table_decimal_number(program::CellText{"1.5"})));
         }},
        {"a currency format left in a cell", [](Set& s) { s.table_csv += "3,x,5,\"\\1,000\"\r\n"; },
         nullptr,
         [&](const fs::path&) {
             return whole(msg::table_cell(
                 csv, 72, program::Text{"D"}, msg::column_value(1),
                 msg::table_formatted_number(program::CellText{"¥1,000"},
                                             msg::format_currency(program::Text{"¥"}))));
         }},
        {"an emoji in a UTF-8 table",
         [](Set& s) {
             s.table_csv = "\xEF\xBB\xBFworld,name,number\r\n";
             for (int w = 1; w <= 10; ++w) s.table_csv += std::to_string(w) + ",name,1\r\n";
             s.table_csv += utf8(u8"3,星😀,1\r\n");
         },
         nullptr,
         [&](const fs::path&) {
             return whole(msg::table_cell(
                 csv, 12, program::Text{"B"}, msg::column_name(),
                 msg::table_not_code_page_932(msg::character_emoji(program::Text{"1F600"}))));
         }},
        {"a flow saved as a copy", nullptr,
         [&](const fs::path& f) {
             fs::rename(in_folder(f, program::next_page_file),
                        f / fs::path(u8"進行_次のページへ - コピー.flw"));
         },
         [&](const fs::path& f) {
             return whole(msg::input_near_miss(next_page,
                                               FileName{utf8(u8"進行_次のページへ - コピー.flw")},
                                               msg::name_copy_mark(program::FileName{" - コピー"}),
                                               program::Path{program::display_path(f)}));
         }},
        {"the table saved as Unicode text", nullptr,
         [&](const fs::path& f) {
             fs::remove(in_folder(f, program::system_table_file));
             write_file(f / fs::path(u8"翠ルーン聖堂システム.txt"), {0xFF, 0xFE, 'w', 0, '\t', 0});
         },
         [&](const fs::path& f) {
             return whole(
                 msg::input_saved_as_unicode_text(csv, FileName{utf8(u8"翠ルーン聖堂システム.txt")},
                                                  program::Path{program::display_path(f)}));
         }},
        {"the default template copied over the stage template", nullptr,
         [&](const fs::path& f) {
             write_file(in_folder(f, program::stage_template_file),
                        read_file(in_folder(f, program::default_template_file)));
         },
         [&](const fs::path&) {
             return whole(msg::too_few_flows(tmpl, msg::subject_template_character(), 2, 16));
         }},
        {"a folder in place of the output", nullptr,
         [](const fs::path& f) {
             fs::remove(f / output_name);
             fs::create_directories(f / output_name / "inside");
         },
         [&](const fs::path&) {
             return whole(msg::output_is_folder(program::FileName{utf8(program::output_file)}));
         }},
    };
    const program::Language language = program::user_language();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        synth::InputSet set = synth::input_set({});
        if (c.change_set) c.change_set(set);
        synth::write_inputs(folder.path(), set);
        write_file(folder.path() / output_name, {'o', 'l', 'd'});
        if (c.change_files) c.change_files(folder.path());
        const auto before = snapshot(folder.path());
        const Expected expected = c.expected(folder.path());

        const program::RunReport report =
            program::run_generation({folder.path(), program::Language::english, false});
        ASSERT_EQ(report.problems.size(), 1u) << testing::PrintToString(report.problems);
        expect_problem(report.problems[0], expected);
        for (const auto l : {program::Language::japanese, program::Language::english}) {
            const std::string text = program::render(report.problems[0], l);
            EXPECT_EQ(text.find('{'), std::string::npos) << text;  // every placeholder filled
            // Its sentences on the first line, what follows them on lines indented under it.
            const std::string line = text.substr(0, text.find('\n'));
            for (std::size_t at = text.find('\n'); at != std::string::npos;
                 at = text.find('\n', at + 1))
                EXPECT_EQ(text.substr(at + 1, 2), "  ") << text;
            EXPECT_EQ(line.rfind(csv.text, 0) == 0 || line.find(stage.text) != std::string::npos ||
                          line.find(".cha") != std::string::npos ||
                          line.find(".flw") != std::string::npos ||
                          line.find(utf8(program::output_file)) != std::string::npos,
                      true)
                << line;  // names its file
        }
        EXPECT_EQ(snapshot(folder.path()), before);

        const ProcessResult r = run_program(palette_gen(), folder.path());
        EXPECT_EQ(r.exit_code, 1);
        // A template copied over another is named after the problem it causes.
        std::string shown = "palette-gen: " + program::render(report.problems[0], language) + "\n";
        for (const program::IdenticalInputs& i : report.identical)
            shown += problem_line(program::identical_inputs_warning(i.first, i.second)) + "\n";
        EXPECT_EQ(r.err, shown);
        EXPECT_EQ(snapshot(folder.path()), before);
    }
}

TEST(Run, ReportsEveryUnreadableFileAndEveryShapeProblem) {
    TempFolder folder;
    synth::InputSet set = synth::input_set({});
    set.first_page.commands[6] = {1, ""};
    set.previous_page.conditions = 1;
    synth::write_inputs(folder.path(), set);
    const program::RunOptions options{folder.path(), program::Language::english, false};
    const std::vector<std::string> problems =
        fixture::rendered(program::run_generation(options).problems);
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_NE(problems[0].find("command 6 is a number-1 command"), std::string::npos);
    EXPECT_NE(problems[1].find("the flow has too few conditions (1)"), std::string::npos);

    fs::remove(folder.path() / fs::path(program::default_template_file));
    fs::remove(folder.path() / fs::path(program::next_world_file));
    EXPECT_EQ(program::run_generation(options).problems.size(), 2u);
    EXPECT_FALSE(fs::exists(folder.path() / output_name));
}

// Archivers may write kana in decomposed form: デ as テ and U+3099. With the exact name absent and
// exactly that one file in its place, the run takes it.
TEST(Run, TakesAnInputWhoseKanaAreDecomposed) {
    TempFolder folder;
    const synth::InputSet set = synth::input_set({});
    synth::write_inputs(folder.path(), set);
    const fs::path exact = folder.path() / fs::path(program::default_template_file);
    const fs::path decomposed = folder.path() / fs::path(u8"テ\u3099フォルト.cha");
    fs::rename(exact, decomposed);

    const ProcessResult r = run_program(palette_gen(), folder.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read_file(folder.path() / output_name), expected_output(set));
    EXPECT_TRUE(fs::exists(decomposed));
    EXPECT_FALSE(fs::exists(exact));
}

TEST(Run, VerboseSaysWhatHappened) {
    TempFolder folder;
    synth::write_inputs(folder.path(), synth::input_set({}));
    const program::Language language = program::user_language();
    const auto line = [&](const Message& m) { return program::render(m, language) + "\n"; };
    const FileName output{utf8(program::output_file)};
    // Where it was written, by the folder's own name.
    const FileName where{program::display_path(folder.path().filename())};
    // 70 rows in the ten worlds of the default table; the palette is filled to slot 215.
    const std::string contents = line(msg::summary_contents(70, 10, 32, 215));
    const RunOptions verbose{{"--verbose"}};

    ProcessResult r = run_program(palette_gen(), folder.path(), verbose);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, line(msg::summary_written(output, where)) + contents);

    r = run_program(palette_gen(), folder.path(), verbose);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, line(msg::summary_unchanged(output)) + contents);

    write_file(folder.path() / output_name, {'o', 'l', 'd'});
    r = run_program(palette_gen(), folder.path(), verbose);
    EXPECT_EQ(r.exit_code, 0);
    // The old output is no stage: what changed in the game cannot be told; and since another
    // program wrote it after the last run, it is kept first.
    const std::vector<std::string> kept = names_in(folder.path() / kept_name);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(r.err,
              problem_line(msg::kept_edited_output(
                  output, program::Path{utf8((kept_name / fs::u8path(kept[0])).u8string())})) +
                  "\n" + line(msg::summary_written(output, where)) + contents +
                  line(msg::summary_backup(FileName{utf8(program::backup_file)})) +
                  line(msg::changes_cannot_compare()));
}

// The summary tells what a run changed in the game, in either language.
TEST(Run, TheSummaryTellsWhatChangedInTheGame) {
    using Bytes = std::vector<std::uint8_t>;
    // Four rows a world, named for their place.
    const auto csv = [](const std::function<void(std::vector<std::string>&)>& edit) {
        std::vector<std::string> rows;
        for (int w = 1; w <= 10; ++w) {
            for (int i = 1; i <= 4; ++i) {
                rows.push_back(std::to_string(w) + ",w" + std::to_string(w) + "r" +
                               std::to_string(i) + "," + std::to_string(w * 10 + i) +
                               ",1,0,0,0,0,0");
            }
        }
        edit(rows);
        std::string text = "world,name,number,v1,v2,v3,v4,v5,v6\r\n";
        for (const std::string& r : rows) text += r + "\r\n";
        return text;
    };
    const FileName backup{utf8(program::backup_file)};
    struct Case {
        const char* what;
        std::function<void(std::vector<std::string>&)> edit;
        std::function<void(const fs::path&)> spoil_old;  // the old output, changed
        std::vector<Message> lines;
    };
    const auto none = [](std::vector<std::string>&) {};
    const Case cases[] = {
        {"a row added at the end of a world",
         [](std::vector<std::string>& r) { r.insert(r.begin() + 8, "2,w2new,99,1,0,0,0,0,0"); },
         nullptr,
         {msg::change_added(2, program::CellText{"w2new"})}},
        {"a value changed",
         [](std::vector<std::string>& r) { r[9] = "3,w3r2,32,6,0,0,0,0,0"; },
         nullptr,
         {msg::change_values(3, program::CellText{"w3r2"}, 1, 6)}},
        {"a row renamed and moved to the end of its world",
         [](std::vector<std::string>& r) {
             r.erase(r.begin() + 9);
             r.insert(r.begin() + 11, "3,w3x,32,1,0,0,0,0,0");
         },
         nullptr,
         {msg::change_renamed_reordered(3, program::CellText{"w3r2"}, program::CellText{"w3x"}, 2,
                                        4)}},
        // World 3 grows past its block of 8 slots: worlds 4 to 10 start 8 slots later.
        {"rows added to world 3",
         [](std::vector<std::string>& r) {
             for (int k = 5; k >= 1; --k)
                 r.insert(r.begin() + 12, "3,w3n" + std::to_string(k) + "," +
                                              std::to_string(300 + k) + ",1,0,0,0,0,0");
         },
         nullptr,
         {msg::change_added(3, program::CellText{"w3n5"}), msg::change_slots_rose(4, 10, 8)}},
        {"an edit to the old output outside the palette",
         none,
         [](const fs::path& output) {
             Bytes bytes = read_file(output);
             bytes[100] ^= 1;  // inside the stage's first block
             write_file(output, bytes);
         },
         {msg::changes_elsewhere()}},
        {"an old output of another layout",
         none,
         [](const fs::path& output) {
             write_file(output,
                        read_file(output.parent_path() / fs::path(program::base_stage_file)));
         },
         {msg::changes_cannot_compare()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        synth::InputSet set = synth::input_set({});
        set.table_csv = csv(none);
        synth::write_inputs(folder.path(), set);
        ASSERT_EQ(run_program(palette_gen(), folder.path()).exit_code, 0);
        if (c.spoil_old) c.spoil_old(folder.path() / output_name);
        set.table_csv = csv(c.edit);
        write_file(folder.path() / fs::path(program::system_table_file),
                   Bytes(set.table_csv.begin(), set.table_csv.end()));
        // The language comes from the environment on POSIX, from the user's settings on Windows.
#ifdef _WIN32
        const std::vector<std::pair<const char*, program::Language>> languages = {
            {nullptr, program::user_language()}};
#else
        const std::vector<std::pair<const char*, program::Language>> languages = {
            {"ja_JP.UTF-8", program::Language::japanese}, {"C.UTF-8", program::Language::english}};
#endif
        for (const auto& [lang, language] : languages) {
            TempFolder copy;
            for (const fs::directory_entry& e : fs::directory_iterator(folder.path())) {
                fs::copy_file(e.path(), copy.path() / e.path().filename());
            }
            RunOptions options{{"--verbose"}};
            if (lang != nullptr) {
                options.environment = {{"LANG", lang}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}};
            }
            const ProcessResult r = run_program(palette_gen(), copy.path(), options);
            EXPECT_EQ(r.exit_code, 0) << r.err;
            std::string tail;
            for (const Message& m : c.lines) tail += program::render(m, language) + "\n";
            EXPECT_TRUE(r.err.ends_with(tail)) << r.err;
        }
    }
}

// One world of 16,000 rows, one of them renamed: with --check and with --verbose the summary
// says so within 1 GiB of address space (on POSIX; the sanitizers reserve far more than that,
// and under them, whose own allocations weigh more, the peak memory is held below 1.5 GiB
// instead: a table of every pair of rows would take a GiB more), and a plain run writes the
// same output, saying nothing.
TEST(Run, AWorldOf16000RowsIsComparedWithinAGibibyte) {
    const auto csv = [](const std::string& row_8000) {
        std::string text = "world,name,number,v1,v2,v3,v4,v5,v6\r\n";
        for (int r = 1; r <= 16000; ++r) {
            const std::string name = r == 8000 ? row_8000 : "w1r" + std::to_string(r);
            text += "1," + name + "," + std::to_string(r) + ",1,2,3,4,5,6\r\n";
        }
        for (int w = 2; w <= 10; ++w)
            text += std::to_string(w) + ",w" + std::to_string(w) + "," + std::to_string(20000 + w) +
                    ",1,2,3,4,5,6\r\n";
        return std::vector<std::uint8_t>(text.begin(), text.end());
    };
    // A stage template of no more commands than generation needs, for a smaller output.
    synth::InputSet set = synth::input_set({{16000, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 16104, 110, 19});
    for (synth::FlowSpec& flow : set.stage_template.flows) flow.commands.resize(1);
    set.stage_template.flows[0].commands.resize(19, {1, ""});
    set.stage_template.flows[0].commands[1] =
        set.stage_template.flows[0].commands[18] = {19, "row"};
    TempFolder folder;
    synth::write_inputs(folder.path(), set);
    const fs::path table = folder.path() / fs::path(program::system_table_file);
    write_file(table, csv("w1r8000"));
    ASSERT_EQ(run_program(palette_gen(), folder.path()).exit_code, 0);
    write_file(table, csv("renamed"));
    TempFolder plain;
    for (const fs::directory_entry& e : fs::directory_iterator(folder.path()))
        fs::copy_file(e.path(), plain.path() / e.path().filename());

    RunOptions limited;
#ifdef PALETTE_GEN_SANITIZED
    constexpr long peak_limit_kb = 1536 * 1024;
#else
    constexpr long peak_limit_kb = 1024 * 1024;
#ifndef _WIN32
    limited.prologue = "ulimit -v " + std::to_string(peak_limit_kb);
#endif
#endif
    const program::Language language = program::user_language();
    const std::string renamed = program::render(msg::change_renamed(1, program::CellText{"w1r8000"},
                                                                    program::CellText{"renamed"}),
                                                language) +
                                "\n";
    for (const char* option : {"--check", "--verbose"}) {
        SCOPED_TRACE(option);
        limited.args = {option};
        const ProcessResult r = run_program(palette_gen(), folder.path(), limited);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        const std::string check_only =
            option == "--check"s ? program::render(msg::check_only(), language) + "\n" : "";
        EXPECT_TRUE(r.err.ends_with(renamed + check_only)) << r.err;
        EXPECT_LT(r.peak_kb, peak_limit_kb);
    }
    limited.args = {};
    const ProcessResult r = run_program(palette_gen(), plain.path(), limited);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(plain.path() / output_name), read_file(folder.path() / output_name));
}

// A template copied over another of its group reads well and generates: the output is written,
// and the run names both files.
TEST(Run, TemplatesOfTheSameBytesAreNamedAndTheOutputIsWritten) {
    using program::named_input;
    using In = generator::Input;
    struct Case {
        const char* what;
        std::vector<std::pair<In, In>> copies;  // from, over
        std::vector<std::pair<In, In>> expected;
    };
    const Case cases[] = {
        {"the next-page flow over the previous-page flow",
         {{In::next_page, In::previous_page}},
         {{In::next_page, In::previous_page}}},
        {"the stage template over the default template",
         {{In::stage_template, In::default_template}},
         {{In::default_template, In::stage_template}}},
        {"both at once",
         {{In::stage_template, In::default_template}, {In::previous_page, In::next_page}},
         {{In::default_template, In::stage_template}, {In::next_page, In::previous_page}}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        synth::write_inputs(folder.path(), synth::input_set({}));
        const auto path = [&](In i) { return folder.path() / fs::path(named_input(i).name); };
        for (const auto& [from, over] : c.copies) write_file(path(over), read_file(path(from)));

        const program::RunReport report =
            program::run_generation({folder.path(), program::Language::english, false});
        EXPECT_EQ(fixture::rendered(report.problems), std::vector<std::string>{});
        std::vector<std::string> identical, expected;
        for (const program::IdenticalInputs& i : report.identical)
            identical.push_back(utf8(i.first) + " = " + utf8(i.second));
        for (const auto& [first, second] : c.expected)
            expected.push_back(utf8(named_input(first).name) + " = " +
                               utf8(named_input(second).name));
        EXPECT_EQ(identical, expected);

        fs::remove(folder.path() / output_name);
        const ProcessResult r = run_program(palette_gen(), folder.path());
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(fs::exists(folder.path() / output_name));
    }
}

// The default template copied over the stage template: the stage template has not the shape that
// generation needs, and the copy is named after that problem.
TEST(Run, ACopiedTemplateIsNamedWithTheProblemItCauses) {
    TempFolder folder;
    synth::write_inputs(folder.path(), synth::input_set({}));
    const auto path = [&](std::u8string_view name) { return folder.path() / fs::path(name); };
    write_file(path(program::stage_template_file), read_file(path(program::default_template_file)));
    const auto before = snapshot(folder.path());
    const ProcessResult r = run_program(palette_gen(), folder.path());
    EXPECT_EQ(r.exit_code, 1);
    const FileName stage_template{utf8(program::stage_template_file)};
    EXPECT_EQ(r.err, problem_line(msg::too_few_flows(stage_template,
                                                     msg::subject_template_character(), 2, 16)) +
                         "\n" +
                         problem_line(msg::warning_identical_inputs(
                             FileName{utf8(program::default_template_file)}, stage_template)) +
                         "\n");
    EXPECT_EQ(snapshot(folder.path()), before);
}
