// The whole generation on a fuzzed base stage with valid templates and table. The run's way
// (the base stage read from its source, holding only the characters generation rewrites) and
// holding everything accept the same stages, report the same problems and diagnostics, and write
// the same bytes; the generated stage reads back and writes back as its mirror, its layout reads
// back as the run's, and it differs in nothing from what generation gives for that layout.
#include <memory>
#include <string>
#include <vector>

#include "formats/stage.hpp"
#include "fuzz/mirror.hpp"
#include "generator/generate.hpp"
#include "generator/layout_recovery.hpp"
#include "program/run.hpp"
#include "tests/generator_fixture.hpp"

namespace {

// The valid inputs other than the base stage, built once.
const generator::Inputs& templates() {
    static const generator::Inputs inputs = fixture::load(synth::input_set({}));
    return inputs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
    std::string held_lines, run_lines, held_error, run_error;
    generator::Inputs held = templates();
    generator::Inputs run = templates();
    try {
        held.base = formats::read_stage(*bytes, fixture::lines_into(held_lines));
    } catch (const formats::FormatError& e) {
        held_error = e.what();
    }
    try {
        run.base =
            formats::read_stage(formats::Source{bytes, *bytes}, fixture::lines_into(run_lines),
                                generator::rewritten_characters);
    } catch (const formats::FormatError& e) {
        run_error = e.what();
    }
    fuzz_check(run_error == held_error, "both ways give the same error");
    fuzz_check(run_lines == held_lines, "both ways report the same diagnostics on reading");
    if (!held_error.empty()) return 0;

    const fixture::HeldRun expected =
        fixture::run_holding_everything(std::move(held), std::move(held_lines));
    const auto overwritten = generator::characters_to_overwrite(run);
    fuzz_check(fixture::rendered(generator::generate(run)) == expected.problems,
               "both ways find the same problems");
    if (!expected.problems.empty()) return 0;
    std::vector<std::uint8_t> output;
    formats::write_stage(
        run.base,
        [&](std::span<const std::uint8_t> chunk) {
            output.insert(output.end(), chunk.begin(), chunk.end());
        },
        fixture::lines_into(run_lines));
    fuzz_check(output == expected.output, "the run's way writes the same stage");
    fuzz_check(run_lines == expected.lines, "the run's way reports the same diagnostics");

    formats::Stage reread;
    try {
        reread = formats::read_stage(output, fixture::ignore_diagnostics);
    } catch (const formats::FormatError&) {
        fuzz_check(false, "the generated stage reads back");
    }
    fuzz_check(formats::write_stage(reread, fixture::ignore_diagnostics) == output,
               "the generated stage is its own mirror");

    const auto kept = std::make_shared<const std::vector<std::uint8_t>>(std::move(output));
    const formats::Stage old_output =
        formats::read_stage(formats::Source{kept, *kept}, fixture::ignore_diagnostics);
    const auto layout = generator::recover_layout(old_output);
    const auto generated = generator::recover_layout(run.base);
    fuzz_check(layout && generated && *layout == *generated,
               "the generated stage's layout reads back as the run's");
    fuzz_check(generator::compare_outputs(old_output, run, overwritten) == generator::Comparison{},
               "the generated stage differs from itself in nothing");
    return 0;
}
