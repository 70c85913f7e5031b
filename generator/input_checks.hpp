// The shapes that generation relies on, checked before it starts, so that generation itself
// never touches a record that does not exist.
#pragma once

#include <vector>

#include "formats/character.hpp"
#include "formats/stage.hpp"
#include "generator/messages.hpp"
#include "generator/progress_flows.hpp"
#include "table/system_table.hpp"

namespace generator {

// Everything a run loads, owned by the run.
struct Inputs {
    formats::Stage base;
    formats::CharacterRecord default_template;
    formats::CharacterRecord stage_template;
    table::SystemTable table;
    FlowTemplates flows;
};

// One message per problem, each naming its input file; empty when generation can go ahead.
std::vector<Message> check_inputs(const Inputs& inputs);

}  // namespace generator
