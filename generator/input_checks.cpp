#include "generator/input_checks.hpp"

#include <initializer_list>

#include "generator/input_files.hpp"
#include "generator/palette.hpp"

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

    void commands_are(const FlowRecord& f, std::size_t first, std::size_t last, int number) {
        for (std::size_t c = first; c <= last; ++c) command_is(f, "", c, {number});
    }

  private:
    std::vector<std::string>& out_;
    std::string prefix_;
};

void check_stage_template(const CharacterRecord& c, std::vector<std::string>& out) {
    FileProblems p(out, stage_template_file);
    if (!p.has_at_least(c.flows.size(), 16, "the character", "flows")) return;
    const FlowRecord& flow0 = c.flows[0];
    if (p.has_at_least(flow0.commands.size(), 19, "flow 0", "commands")) {
        p.command_is(flow0, "flow 0, ", 0, {20});
        p.command_is(flow0, "flow 0, ", 1, {19, 22});
        p.command_is(flow0, "flow 0, ", 18, {19, 22});
    }
    p.has_at_least(c.flows[13].conditions.size(), 2, "flow 13", "conditions");
    p.has_at_least(c.flows[15].conditions.size(), 1, "flow 15", "conditions");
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
    if (palette.size() <= progress_slot) return;
    const CharacterRecord& progress = palette[progress_slot];
    if (!p.has_at_least(progress.flows.size(), progress_flows_needed,
                        "palette character 1 (the progress character)", "flows")) {
        return;
    }
    const FlowRecord& totals = progress.flows[2];
    if (p.has_at_least(totals.commands.size(), 4, "palette character 1, flow 2", "commands")) {
        p.command_is(totals, "palette character 1, flow 2, ", 3, {19});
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
    p.has_at_least(f.conditions.size(), 2, "the flow", "conditions");
    if (!p.has_at_least(f.commands.size(), 10, "the flow", "commands")) return;
    p.commands_are(f, 0, 4, 19);
    p.commands_are(f, 5, 8, 14);
}

void check_page_flow(const FlowRecord& f, std::u8string_view file, std::vector<std::string>& out) {
    FileProblems p(out, file);
    p.has_at_least(f.conditions.size(), 3, "the flow", "conditions");
    if (!p.has_at_least(f.commands.size(), 12, "the flow", "commands")) return;
    p.commands_are(f, 3, 6, 19);
    p.commands_are(f, 7, 10, 14);
}

}  // namespace

std::vector<std::string> check_inputs(const Inputs& in) {
    std::vector<std::string> problems;
    check_base_stage(in, problems);
    check_stage_template(in.stage_template, problems);
    check_table(in.table, problems);
    check_first_page(in.flows.first_page, problems);
    FileProblems(problems, next_world_file)
        .has_at_least(in.flows.next_world.conditions.size(), 3, "the flow", "conditions");
    check_page_flow(in.flows.next_page, next_page_file, problems);
    check_page_flow(in.flows.previous_page, previous_page_file, problems);
    return problems;
}

}  // namespace generator
