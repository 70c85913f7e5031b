#include "generator/input_checks.hpp"

#include <initializer_list>

#include "generator/input_files.hpp"
#include "generator/palette.hpp"
#include "generator/template_shapes.hpp"

namespace generator {
namespace {

using formats::CharacterRecord;
using formats::FlowRecord;

// Problems of one input file, each line prefixed with its name.
class FileProblems {
  public:
    FileProblems(std::vector<std::string>& out, std::u8string_view file)
        : out_(out), prefix_(shown_name(file) + ": ") {}

    void add(const std::string& problem) { out_.push_back(prefix_ + problem); }

    bool has_at_least(std::size_t actual, std::size_t needed, const std::string& subject,
                      const char* what) {
        if (actual >= needed) return true;
        add(subject + " has " + std::to_string(actual) + " " + what +
            "; generation needs at least " + std::to_string(needed));
        return false;
    }

    // Command `index` of `f` must carry one of `numbers`; `where` names the flow.
    void command_is(const FlowRecord& f, const std::string& where, std::size_t index,
                    std::initializer_list<int> numbers) {
        const int actual = f.commands[index].command_number;
        std::string wanted;
        for (int n : numbers) {
            if (n == actual) return;
            wanted += (wanted.empty() ? "a number-" : " or number-") + std::to_string(n);
        }
        add(where + "command " + std::to_string(index) + " is a number-" + std::to_string(actual) +
            " command; generation needs " + wanted + " command there");
    }

    void commands_are(const FlowRecord& f, const CommandRun& run) {
        for (std::size_t c = run.first; c <= run.last(); ++c) command_is(f, "", c, {run.number});
    }

  private:
    std::vector<std::string>& out_;
    std::string prefix_;
};

void check_stage_template(const CharacterRecord& c, std::vector<std::string>& out) {
    namespace shape = stage_template;
    FileProblems p(out, stage_template_file);
    if (!p.has_at_least(c.flows.size(), shape::flows_needed, "the character", "flows")) return;
    const FlowRecord& flow0 = c.flows[0].record();
    if (p.has_at_least(flow0.commands.size(), shape::flow0_commands_needed, "flow 0", "commands")) {
        p.command_is(flow0, "flow 0, ", shape::place_command, {shape::place_command_number});
        p.command_is(flow0, "flow 0, ", shape::row_counter_command,
                     {message_command, shape::other_row_command_number});
        p.command_is(flow0, "flow 0, ", shape::row_sum_command,
                     {message_command, shape::other_row_command_number});
    }
    p.has_at_least(c.flows[shape::counters_flow].record().conditions.size(),
                   shape::counters_flow_conditions_needed, "flow 13", "conditions");
    p.has_at_least(c.flows[shape::damage_flow].record().conditions.size(),
                   shape::damage_flow_conditions_needed, "flow 15", "conditions");
}

void check_base_stage(const Inputs& in, std::vector<std::string>& out) {
    const auto& palette = in.base.palettes.characters.elements;
    FileProblems p(out, base_stage_file);
    const std::size_t needed = palette_size_needed(in.table);
    if (palette.size() < needed) {
        p.add("the character palette holds " + std::to_string(palette.size()) +
              " characters; generation needs " + std::to_string(needed) +
              " for the system table's rows (slots 32 to " + std::to_string(needed - 1) + ")");
    }
    namespace progress = progress_character;
    if (palette.size() <= progress::slot) return;
    const CharacterRecord& character = palette[progress::slot].record();
    if (!p.has_at_least(character.flows.size(), progress::flows_needed,
                        "palette character 1 (the progress character)", "flows")) {
        return;
    }
    const FlowRecord& totals = character.flows[progress::totals_flow].record();
    if (p.has_at_least(totals.commands.size(), progress::totals_command + 1,
                       "palette character 1, flow 2", "commands")) {
        p.command_is(totals, "palette character 1, flow 2, ", progress::totals_command,
                     {message_command});
    }
}

void check_table(const table::SystemTable& t, std::vector<std::string>& out) {
    FileProblems p(out, system_table_file);
    for (std::size_t w = 0; w < table::world_count; ++w) {
        if (t.rows_by_world[w].empty()) {
            p.add("world " + std::to_string(w + 1) +
                  " has no rows; every world needs at least one");
        }
    }
}

void check_first_page(const FlowRecord& f, std::vector<std::string>& out) {
    FileProblems p(out, first_page_file);
    p.has_at_least(f.conditions.size(), first_page::conditions_needed, "the flow", "conditions");
    if (!p.has_at_least(f.commands.size(), first_page::commands_needed, "the flow", "commands")) {
        return;
    }
    p.commands_are(f, first_page::texts);
    p.commands_are(f, first_page::slots);
}

void check_page_flow(const FlowRecord& f, std::u8string_view file, std::vector<std::string>& out) {
    FileProblems p(out, file);
    p.has_at_least(f.conditions.size(), page_flows::conditions_needed, "the flow", "conditions");
    if (!p.has_at_least(f.commands.size(), page_flows::commands_needed, "the flow", "commands")) {
        return;
    }
    p.commands_are(f, page_flows::texts);
    p.commands_are(f, page_flows::slots);
}

}  // namespace

std::vector<std::string> check_inputs(const Inputs& in) {
    std::vector<std::string> problems;
    check_base_stage(in, problems);
    check_stage_template(in.stage_template, problems);
    check_table(in.table, problems);
    check_first_page(in.flows.first_page, problems);
    FileProblems(problems, next_world_file)
        .has_at_least(in.flows.next_world.conditions.size(), next_world::conditions_needed,
                      "the flow", "conditions");
    check_page_flow(in.flows.next_page, next_page_file, problems);
    check_page_flow(in.flows.previous_page, previous_page_file, problems);
    return problems;
}

}  // namespace generator
