#include "generator/input_checks.hpp"

#include <cstdint>
#include <optional>

#include "generator/palette.hpp"
#include "generator/template_shapes.hpp"

namespace generator {
namespace {

using formats::CharacterRecord;
using formats::FlowRecord;

using Kind = ShapeProblem::Kind;

// Problems of one input.
class FileProblems {
  public:
    FileProblems(std::vector<ShapeProblem>& out, Input input) : out_(out), input_(input) {}

    void add(ShapeProblem p) {
        p.input = input_;
        out_.push_back(p);
    }

    // `what` is too_few_flows, too_few_commands or too_few_conditions.
    bool has_at_least(std::size_t actual, std::size_t needed, Subject subject, Kind what) {
        if (actual >= needed) return true;
        ShapeProblem p;
        p.kind = what;
        p.subject = subject;
        p.actual = actual;
        p.needed = needed;
        add(p);
        return false;
    }

    // Command `index` of `f` must carry `number`, or `other` when it is given.
    void command_is(const FlowRecord& f, Subject subject, std::size_t index, std::int8_t number,
                    std::optional<std::int8_t> other = std::nullopt) {
        const std::int8_t actual = f.commands[index].command_number;
        if (actual == number || (other && actual == *other)) return;
        ShapeProblem p;
        p.kind = Kind::wrong_command;
        p.subject = subject;
        p.command = index;
        p.number = actual;  // NOLINT(bugprone-signed-char-misuse): a command number is signed
        p.wanted = number;
        p.other = other;
        add(p);
    }

    void commands_are(const FlowRecord& f, Subject subject, const CommandRun& run) {
        for (std::size_t c = run.first; c <= run.last(); ++c) command_is(f, subject, c, run.number);
    }

  private:
    std::vector<ShapeProblem>& out_;
    Input input_;
};

constexpr Subject the_character{Subject::Kind::template_character};
constexpr Subject the_flow{Subject::Kind::template_flow};

constexpr Subject flow_subject(std::size_t flow) { return {Subject::Kind::flow, flow}; }

void check_stage_template(const CharacterRecord& c, std::vector<ShapeProblem>& out) {
    namespace shape = stage_template;
    FileProblems p(out, Input::stage_template);
    if (!p.has_at_least(c.flows.size(), shape::flows_needed, the_character, Kind::too_few_flows)) {
        return;
    }
    const FlowRecord& flow0 = c.flows[0].record();
    const Subject flow0_subject = flow_subject(0);
    if (p.has_at_least(flow0.commands.size(), shape::flow0_commands_needed, flow0_subject,
                       Kind::too_few_commands)) {
        p.command_is(flow0, flow0_subject, shape::place_command, shape::place_command_number);
        p.command_is(flow0, flow0_subject, shape::row_counter_command, message_command,
                     shape::other_row_command_number);
        p.command_is(flow0, flow0_subject, shape::row_sum_command, message_command,
                     shape::other_row_command_number);
    }
    p.has_at_least(c.flows[shape::counters_flow].record().conditions.size(),
                   shape::counters_flow_conditions_needed, flow_subject(shape::counters_flow),
                   Kind::too_few_conditions);
    p.has_at_least(c.flows[shape::damage_flow].record().conditions.size(),
                   shape::damage_flow_conditions_needed, flow_subject(shape::damage_flow),
                   Kind::too_few_conditions);
}

void check_base_stage(const Inputs& in, std::vector<ShapeProblem>& out) {
    const auto& palette = in.base.palettes.characters.elements;
    FileProblems p(out, Input::base_stage);
    const std::size_t needed = palette_size_needed(in.table);
    if (palette.size() < needed) {
        ShapeProblem small;
        small.kind = Kind::palette_too_small;
        small.actual = palette.size();
        small.needed = needed;
        for (std::size_t w = 0; w < table::world_count; ++w)
            small.world_rows[w] = in.table.rows_by_world[w].size();
        p.add(small);
    }
    namespace progress = progress_character;
    if (palette.size() <= progress::slot) return;
    const CharacterRecord& character = palette[progress::slot].record();
    if (!p.has_at_least(character.flows.size(), progress::flows_needed,
                        {Subject::Kind::progress_character}, Kind::too_few_flows)) {
        return;
    }
    const FlowRecord& totals = character.flows[progress::totals_flow].record();
    const Subject totals_subject{Subject::Kind::progress_flow, progress::totals_flow};
    if (p.has_at_least(totals.commands.size(), progress::totals_command + 1, totals_subject,
                       Kind::too_few_commands)) {
        p.command_is(totals, totals_subject, progress::totals_command, message_command);
    }
}

void check_table(const table::SystemTable& t, std::vector<ShapeProblem>& out) {
    FileProblems p(out, Input::system_table);
    for (std::size_t w = 0; w < table::world_count; ++w) {
        if (!t.rows_by_world[w].empty()) continue;
        ShapeProblem empty;
        empty.kind = Kind::world_without_rows;
        empty.world = w + 1;
        p.add(empty);
    }
}

// A flow template that lists a page: enough conditions, and its text and slot commands where
// generation fills them in.
struct ListingShape {
    std::size_t conditions_needed;
    std::size_t commands_needed;
    CommandRun texts;
    CommandRun slots;
};

void check_listing_flow(const FlowRecord& f, Input input, const ListingShape& shape,
                        std::vector<ShapeProblem>& out) {
    FileProblems p(out, input);
    p.has_at_least(f.conditions.size(), shape.conditions_needed, the_flow,
                   Kind::too_few_conditions);
    if (!p.has_at_least(f.commands.size(), shape.commands_needed, the_flow,
                        Kind::too_few_commands)) {
        return;
    }
    p.commands_are(f, the_flow, shape.texts);
    p.commands_are(f, the_flow, shape.slots);
}

constexpr ListingShape first_page_shape{first_page::conditions_needed, first_page::commands_needed,
                                        first_page::texts, first_page::slots};
constexpr ListingShape page_flow_shape{page_flows::conditions_needed, page_flows::commands_needed,
                                       page_flows::texts, page_flows::slots};

}  // namespace

std::vector<ShapeProblem> check_inputs(const Inputs& in) {
    std::vector<ShapeProblem> problems;
    check_base_stage(in, problems);
    check_stage_template(in.stage_template, problems);
    check_table(in.table, problems);
    check_listing_flow(in.flows.first_page, Input::first_page, first_page_shape, problems);
    FileProblems(problems, Input::next_world)
        .has_at_least(in.flows.next_world.conditions.size(), next_world::conditions_needed,
                      the_flow, Kind::too_few_conditions);
    check_listing_flow(in.flows.next_page, Input::next_page, page_flow_shape, problems);
    check_listing_flow(in.flows.previous_page, Input::previous_page, page_flow_shape, problems);
    return problems;
}

}  // namespace generator
