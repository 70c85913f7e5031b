// Loads a synthetic input set into records, for the generator's tests.
#pragma once

#include <string>
#include <vector>

#include "formats/character.hpp"
#include "formats/flow.hpp"
#include "formats/stage.hpp"
#include "generator/input_checks.hpp"
#include "table/system_table.hpp"
#include "tests/builder.hpp"

namespace fixture {

inline generator::Inputs load(const synth::InputSet& set, std::uint32_t seed = 1) {
    const auto files = synth::input_files(set, seed);
    generator::Inputs in;
    in.base = formats::read_stage(files[0].bytes);
    in.default_template = formats::read_character(files[1].bytes);
    in.stage_template = formats::read_character(files[2].bytes);
    in.table = table::parse_system_table(std::string(files[3].bytes.begin(), files[3].bytes.end()));
    in.flows.first_page = formats::read_flow(files[4].bytes);
    in.flows.next_world = formats::read_flow(files[5].bytes);
    in.flows.next_page = formats::read_flow(files[6].bytes);
    in.flows.previous_page = formats::read_flow(files[7].bytes);
    return in;
}

inline generator::Inputs load(const synth::TableSpec& shape) {
    return load(synth::input_set(shape));
}

}  // namespace fixture
