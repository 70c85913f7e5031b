#include "generator/input_checks.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include "generator/file_names.hpp"
#include "generator/palette.hpp"
#include "generator/template_shapes.hpp"

namespace generator {
namespace {

using formats::CharacterRecord;
using formats::FlowRecord;

// Problems of one input file, each message naming it first.
class FileProblems {
  public:
    FileProblems(std::vector<Message>& out, std::u8string_view file)
        : out_(out), file_(display_name(file)) {}

    void add(MessageId id, std::vector<Arg> args) {
        args.insert(args.begin(), Arg(file_));
        out_.push_back({id, std::move(args)});
    }

    // `what` is too_few_flows, too_few_commands or too_few_conditions.
    bool has_at_least(std::size_t actual, std::size_t needed, const Message& subject,
                      MessageId what) {
        if (actual >= needed) return true;
        add(what, {subject, actual, needed});
        return false;
    }

    // Command `index` of `f` must carry `number`, or `other` when it is given.
    void command_is(const FlowRecord& f, const Message& subject, std::size_t index,
                    std::int8_t number, std::optional<std::int8_t> other = std::nullopt) {
        const int actual = f.commands[index].command_number;
        if (actual == number || (other && actual == *other)) return;
        if (other) {
            add(MessageId::wrong_command_two, {subject, index, actual, number, *other});
        } else {
            add(MessageId::wrong_command, {subject, index, actual, number});
        }
    }

    void commands_are(const FlowRecord& f, const Message& subject, const CommandRun& run) {
        for (std::size_t c = run.first; c <= run.last(); ++c) command_is(f, subject, c, run.number);
    }

  private:
    std::vector<Message>& out_;
    std::string file_;
};

const Message the_character{MessageId::subject_template_character, {}};
const Message the_flow{MessageId::subject_template_flow, {}};

Message flow_subject(std::size_t flow) { return {MessageId::subject_flow, {flow}}; }

void check_stage_template(const CharacterRecord& c, std::vector<Message>& out) {
    namespace shape = stage_template;
    FileProblems p(out, stage_template_file);
    if (!p.has_at_least(c.flows.size(), shape::flows_needed, the_character,
                        MessageId::too_few_flows)) {
        return;
    }
    const FlowRecord& flow0 = c.flows[0].record();
    const Message flow0_subject = flow_subject(0);
    if (p.has_at_least(flow0.commands.size(), shape::flow0_commands_needed, flow0_subject,
                       MessageId::too_few_commands)) {
        p.command_is(flow0, flow0_subject, shape::place_command, shape::place_command_number);
        p.command_is(flow0, flow0_subject, shape::row_counter_command, message_command,
                     shape::other_row_command_number);
        p.command_is(flow0, flow0_subject, shape::row_sum_command, message_command,
                     shape::other_row_command_number);
    }
    p.has_at_least(c.flows[shape::counters_flow].record().conditions.size(),
                   shape::counters_flow_conditions_needed, flow_subject(shape::counters_flow),
                   MessageId::too_few_conditions);
    p.has_at_least(c.flows[shape::damage_flow].record().conditions.size(),
                   shape::damage_flow_conditions_needed, flow_subject(shape::damage_flow),
                   MessageId::too_few_conditions);
}

void check_base_stage(const Inputs& in, std::vector<Message>& out) {
    const auto& palette = in.base.palettes.characters.elements;
    FileProblems p(out, base_stage_file);
    const std::size_t needed = palette_size_needed(in.table);
    if (palette.size() < needed) {
        std::vector<Message> worlds;
        for (std::size_t w = 0; w < table::world_count; ++w) {
            const std::size_t rows = in.table.rows_by_world[w].size();
            worlds.push_back({MessageId::palette_world_slots, {w + 1, rows, world_slots(rows)}});
        }
        p.add(MessageId::palette_too_small, {palette.size(), needed, std::move(worlds)});
    }
    namespace progress = progress_character;
    if (palette.size() <= progress::slot) return;
    const CharacterRecord& character = palette[progress::slot].record();
    if (!p.has_at_least(character.flows.size(), progress::flows_needed,
                        {MessageId::subject_progress_character, {}}, MessageId::too_few_flows)) {
        return;
    }
    const FlowRecord& totals = character.flows[progress::totals_flow].record();
    const Message totals_subject{MessageId::subject_progress_flow, {progress::totals_flow}};
    if (p.has_at_least(totals.commands.size(), progress::totals_command + 1, totals_subject,
                       MessageId::too_few_commands)) {
        p.command_is(totals, totals_subject, progress::totals_command, message_command);
    }
}

void check_table(const table::SystemTable& t, std::vector<Message>& out) {
    FileProblems p(out, system_table_file);
    for (std::size_t w = 0; w < table::world_count; ++w) {
        if (t.rows_by_world[w].empty()) p.add(MessageId::table_world_without_rows, {w + 1});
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

void check_listing_flow(const FlowRecord& f, std::u8string_view file, const ListingShape& shape,
                        std::vector<Message>& out) {
    FileProblems p(out, file);
    p.has_at_least(f.conditions.size(), shape.conditions_needed, the_flow,
                   MessageId::too_few_conditions);
    if (!p.has_at_least(f.commands.size(), shape.commands_needed, the_flow,
                        MessageId::too_few_commands)) {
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

std::vector<Message> check_inputs(const Inputs& in) {
    std::vector<Message> problems;
    check_base_stage(in, problems);
    check_stage_template(in.stage_template, problems);
    check_table(in.table, problems);
    check_listing_flow(in.flows.first_page, first_page_file, first_page_shape, problems);
    FileProblems(problems, next_world_file)
        .has_at_least(in.flows.next_world.conditions.size(), next_world::conditions_needed,
                      the_flow, MessageId::too_few_conditions);
    check_listing_flow(in.flows.next_page, next_page_file, page_flow_shape, problems);
    check_listing_flow(in.flows.previous_page, previous_page_file, page_flow_shape, problems);
    return problems;
}

}  // namespace generator
