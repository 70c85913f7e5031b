// Loads a synthetic input set into records, for the generator's tests.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "formats/character.hpp"
#include "formats/diagnostic.hpp"
#include "formats/flow.hpp"
#include "formats/stage.hpp"
#include "generator/generate.hpp"
#include "program/file_names.hpp"
#include "program/problems.hpp"
#include "program/run.hpp"
#include "table/system_table.hpp"
#include "tests/builder.hpp"

namespace program {
// Shows a message in a test's failure as its English text.
inline void PrintTo(const Message& m, std::ostream* os) { *os << render(m, Language::english); }
}  // namespace program

namespace fixture {

// For tests that do not look at diagnostics.
inline const formats::DiagnosticSink ignore_diagnostics = [](formats::Diagnostic, std::size_t) {};

// The inputs, every record held, as reading each whole file gives them.
inline generator::Inputs load(const synth::InputSet& set,
                              const formats::DiagnosticSink& diagnostics = ignore_diagnostics) {
    const auto files = synth::input_files(set);
    const auto bytes = [&](std::u8string_view name) -> const synth::Bytes& {
        return synth::file_bytes(files, name);
    };
    using namespace program;
    generator::Inputs in;
    in.base = formats::read_stage(bytes(base_stage_file), diagnostics);
    in.default_template = formats::read_character(bytes(default_template_file), diagnostics);
    in.stage_template = formats::read_character(bytes(stage_template_file), diagnostics);
    const synth::Bytes& csv = bytes(system_table_file);
    in.table = table::parse_system_table(
        std::string_view(reinterpret_cast<const char*>(csv.data()), csv.size()));
    in.flows.first_page = formats::read_flow(bytes(first_page_file), diagnostics);
    in.flows.next_world = formats::read_flow(bytes(next_world_file), diagnostics);
    in.flows.next_page = formats::read_flow(bytes(next_page_file), diagnostics);
    in.flows.previous_page = formats::read_flow(bytes(previous_page_file), diagnostics);
    return in;
}

inline generator::Inputs load(const synth::TableSpec& shape) {
    return load(synth::input_set(shape));
}

// A stage read as a run reads it: its elements kept as checked bytes of `bytes`.
inline formats::Stage stage_from(std::vector<std::uint8_t> bytes) {
    auto owned = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    return formats::read_stage(formats::Source{owned, *owned}, ignore_diagnostics);
}
// The inputs as a run loads them: the base stage read from its bytes, its elements kept as
// checked bytes.
inline generator::Inputs load_as_a_run(const synth::InputSet& set) {
    generator::Inputs in = load(set);
    in.base = stage_from(synth::file_bytes(synth::input_files(set), program::base_stage_file));
    return in;
}

// A sink that appends each diagnostic's line to `lines`, as a run prints them.
inline formats::DiagnosticSink lines_into(std::string& lines) {
    return [&lines](formats::Diagnostic d, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) lines += formats::diagnostic_line(d);
    };
}

// Makes every element of the stage's lists a record (an element in bytes is parsed).
inline void parse_every_element(formats::Stage& stage) {
    const auto parse = [](const auto& list) {
        for (const auto& element : list.elements) (void)element.record();
    };
    parse(stage.palettes.records_a);
    parse(stage.palettes.characters);
    parse(stage.palettes.items);
    parse(stage.numbered_records_a);
    parse(stage.numbered_characters);
    parse(stage.numbered_items);
    parse(stage.records_b);
}

// What holding everything gives for an input set: every input read whole into records, the
// stage generated, every element a record when it is written.
struct HeldRun {
    std::vector<std::string> problems;
    std::vector<std::uint8_t> output;  // when there are no problems
    std::string lines;                 // the diagnostic lines, reading and writing
};
// Messages as English lines, for comparing and for showing in a failure.
inline std::vector<std::string> rendered(const std::vector<program::Message>& messages) {
    std::vector<std::string> lines;
    for (const program::Message& m : messages)
        lines.push_back(program::render(m, program::Language::english));
    return lines;
}
inline std::vector<std::string> rendered(const std::vector<generator::ShapeProblem>& problems) {
    std::vector<program::Message> messages;
    for (const generator::ShapeProblem& p : problems) messages.push_back(program::shape_problem(p));
    return rendered(messages);
}

inline HeldRun run_holding_everything(generator::Inputs in, std::string lines) {
    HeldRun run{rendered(generator::generate(in)), {}, std::move(lines)};
    if (!run.problems.empty()) return run;
    parse_every_element(in.base);
    run.output = formats::write_stage(in.base, lines_into(run.lines));
    return run;
}
inline HeldRun run_holding_everything(const synth::InputSet& set) {
    std::string lines;
    generator::Inputs in = load(set, lines_into(lines));
    return run_holding_everything(std::move(in), std::move(lines));
}

}  // namespace fixture
