// The whole generation on a fuzzed base stage with valid templates and table: it either reports
// problems or produces a stage that reads back and writes back as its mirror, and the run's way
// of reading and writing the base stage gives the same bytes as holding all of it.
#include "formats/stage.hpp"
#include "fuzz/mirror.hpp"
#include "generator/run.hpp"
#include "table/system_table.hpp"
#include "tests/builder.hpp"

namespace {

// The valid inputs other than the base stage, built once.
const generator::Inputs& templates() {
    static const generator::Inputs inputs = [] {
        const auto files = synth::input_files(synth::input_set({}));
        generator::Inputs in;
        in.default_template = formats::read_character(files[1].bytes);
        in.stage_template = formats::read_character(files[2].bytes);
        in.table =
            table::parse_system_table(std::string(files[3].bytes.begin(), files[3].bytes.end()));
        in.flows.first_page = formats::read_flow(files[4].bytes);
        in.flows.next_world = formats::read_flow(files[5].bytes);
        in.flows.next_page = formats::read_flow(files[6].bytes);
        in.flows.previous_page = formats::read_flow(files[7].bytes);
        return in;
    }();
    return inputs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    generator::Inputs in = templates();
    try {
        in.base = formats::read_stage({data, size});
    } catch (const formats::FormatError&) {
        return 0;
    }
    // The run's way: most of the palette only checked, then copied from the file.
    generator::Inputs run = templates();
    formats::ListPlaces palette;
    run.base = generator::read_base_stage({data, size}, palette);
    const bool generated = generator::generate(in).empty();
    fuzz_check(generator::generate(run).empty() == generated, "both ways accept the same stages");
    if (!generated) return 0;
    const std::vector<std::uint8_t> output = formats::write_stage(in.base);
    std::vector<std::uint8_t> run_output;
    generator::write_generated_stage(run, palette, [&](std::span<const std::uint8_t> chunk) {
        run_output.insert(run_output.end(), chunk.begin(), chunk.end());
    });
    fuzz_check(run_output == output, "the run's way writes the same stage");
    formats::Stage reread;
    try {
        reread = formats::read_stage(output);
    } catch (const formats::FormatError&) {
        fuzz_check(false, "the generated stage reads back");
    }
    fuzz_check(formats::write_stage(reread) == output, "the generated stage is its own mirror");
    return 0;
}
