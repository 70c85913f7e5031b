// Reading a stage file: never a crash; every stage read writes back as its mirror; and reading it
// from a source, holding none of its elements, gives the same errors, the same diagnostics and
// the same bytes written back, with or without characters read into records at once.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/stage.hpp"
#include "fuzz/mirror.hpp"
#include "tests/generator_fixture.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
    std::string held_lines, source_lines, held_error, source_error;
    std::optional<formats::Stage> held, from_source;
    try {
        held = formats::read_stage(*bytes, fixture::lines_into(held_lines));
    } catch (const formats::FormatError& e) {
        held_error = e.what();
    }
    try {
        from_source =
            formats::read_stage(formats::Source{bytes, *bytes}, fixture::lines_into(source_lines));
    } catch (const formats::FormatError& e) {
        source_error = e.what();
    }
    fuzz_check(source_error == held_error, "both ways give the same error");
    fuzz_check(source_lines == held_lines, "both ways report the same diagnostics");
    // The same from a source with two characters read into records at once.
    std::string holding_lines, holding_error;
    std::optional<formats::Stage> holding;
    try {
        constexpr std::array<std::size_t, 2> characters = {1, 2};
        holding = formats::read_stage(formats::Source{bytes, *bytes},
                                      fixture::lines_into(holding_lines), characters);
    } catch (const formats::FormatError& e) {
        holding_error = e.what();
    }
    fuzz_check(holding_error == held_error, "holding characters gives the same error");
    fuzz_check(holding_lines == held_lines, "holding characters reports the same diagnostics");
    if (!held) return 0;
    check_mirror(*held);
    held_lines.clear();
    source_lines.clear();
    const auto held_bytes = formats::write_stage(*held, fixture::lines_into(held_lines));
    const auto source_bytes = formats::write_stage(*from_source, fixture::lines_into(source_lines));
    fuzz_check(source_bytes == held_bytes, "both ways write the same bytes");
    fuzz_check(source_lines == held_lines, "both ways report the same diagnostics on writing");
    holding_lines.clear();
    fuzz_check(formats::write_stage(*holding, fixture::lines_into(holding_lines)) == held_bytes,
               "holding characters writes the same bytes");
    fuzz_check(holding_lines == held_lines, "holding characters reports the same on writing");
    return 0;
}
