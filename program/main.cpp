// palette-gen [FOLDER | FILE...]: makes the generated stage from the inputs in one folder.
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/console.hpp"
#include "platform/interruptions.hpp"
#include "platform/system.hpp"
#include "program/arguments.hpp"
#include "program/console_text.hpp"
#include "program/file_names.hpp"
#include "program/messages.hpp"
#include "program/problems.hpp"
#include "program/run.hpp"

#ifndef PALETTE_GEN_VERSION
#define PALETTE_GEN_VERSION "unknown"
#endif

namespace {

using namespace program;

struct Screen {
    Language language;
    bool own_console;  // the window closes when the program ends: wait for Enter first
};

void show(const Screen& screen, const Message& message) { print_message(message, screen.language); }

void show_problem(const Screen& screen, const Message& problem) {
    show(screen, msg::problem_line(problem));
}

int finish(const Screen& screen, int exit_code) {
    if (screen.own_console) pause(render(msg::pause(), screen.language));
    return exit_code;
}

// The inputs in their order, then the output and the backup.
template <std::size_t... I>
Message usage(std::index_sequence<I...>) {
    return msg::usage(FileName{display_name(named_inputs[I].name)}...,
                      FileName{display_name(output_file)}, FileName{display_name(backup_file)});
}
Message usage() { return usage(std::make_index_sequence<named_inputs.size()>{}); }

Message uncovered_warning(const UncoveredRecords& u) {
    const FileName file{display_name(u.file)};
    if (u.effects == 0) return msg::warning_uncovered_commands(file, u.commands);
    if (u.commands == 0) return msg::warning_uncovered_effects(file, u.effects);
    return msg::warning_uncovered_both(file, u.commands, u.effects);
}

// What the run did, or with --check what a run would do.
void show_summary(const Screen& screen, const RunReport& report, bool check,
                  const std::filesystem::path& folder) {
    const FileName output{display_name(output_file)};
    const FileName backup{display_name(backup_file)};
    const bool unchanged = report.outcome == OutputOutcome::unchanged;
    if (check) {
        show(screen, unchanged ? msg::check_unchanged(output) : msg::check_written(output));
    } else {
        show(screen, unchanged ? msg::summary_unchanged(output)
                               : msg::summary_written(output, folder_name(folder)));
    }
    show(screen, msg::summary_contents(report.stages, table::world_count,
                                       generator::first_stage_slot, report.last_slot));
    const FileName table{display_name(report.table_file)};
    if (report.table_sheet)
        show(screen, msg::summary_table_sheet(table, CellText{*report.table_sheet}));

    if (report.outcome == OutputOutcome::replaced_with_backup)
        show(screen, check ? msg::check_backup(backup) : msg::summary_backup(backup));
}

// What the run kept of the user's before it replaced it (with --check, what a run would keep).
Message kept_line(const Kept& kept, bool check) {
    const FileName output{display_name(output_file)};
    const FileName backup{display_name(backup_file)};
    const Path name{display_path(kept.name)};
    switch (kept.why) {
        case Kept::Why::edited_output:
            return check ? msg::check_kept_edited_output(output, name)
                         : msg::kept_edited_output(output, name);
        case Kept::Why::edited_backup:
            return check ? msg::check_kept_edited_backup(backup, name)
                         : msg::kept_edited_backup(backup, name);
        case Kept::Why::saved_during_run:
            return msg::kept_saved_during_run(output, name);
        case Kept::Why::left_by_a_run:
            return msg::kept_left_by_a_run(name);
    }
    return msg::kept_left_by_a_run(name);
}

// The last line of a run that failed, in a window of its own: what it changed, truly.
Message failed_line(const RunReport& report) {
    if (report.backup_replaced)
        return msg::summary_failed_backup(FileName{display_name(backup_file)});
    if (!report.kept.empty()) return msg::summary_failed_kept();
    return msg::summary_failed();
}

// What is said whatever the outcome: the table's file, and a spreadsheet that holds it open.
void show_notes(const Screen& screen, const RunReport& report) {
    for (const Message& note : report.notes) show_problem(screen, note);
}

// What changed in the game against the output replaced (or to be replaced).
void show_changes(const Screen& screen, const RunReport& report, bool verbose, bool check) {
    // An output left as it was says so already.
    if (!report.had_old_output || report.outcome == OutputOutcome::unchanged) return;
    for (const Message& line : change_lines(report.comparison, verbose, check)) show(screen, line);
}

// The generation that the request asks for (with --check, what it would do), and what it shows.
int generate(const Screen& screen, const Request& request) {
    // On a console the Shift-JIS lines would show as garbage: the per-file warnings say it.
    const bool summary = screen.own_console || request.verbose || request.check;
    const RunReport report = run_generation(
        {request.folder, screen.language, !platform::stdout_is_console(), request.check, summary});
    platform::flush_output();
    show_notes(screen, report);
    if (!report.problems.empty()) {
        for (const Message& problem : report.problems) show_problem(screen, problem);
        // A template copied over another one is a likely cause of the problems.
        for (const IdenticalInputs& i : report.identical)
            show_problem(screen, identical_inputs_warning(i.first, i.second));
        for (const Kept& k : report.kept) show_problem(screen, kept_line(k, false));
        if (screen.own_console && !request.check) show(screen, failed_line(report));
        if (request.check) show(screen, msg::check_only());
        return finish(screen, 1);
    }
    // Said only of an output that landed (or would): the records were carried over into it.
    for (const UncoveredRecords& u : report.uncovered) show_problem(screen, uncovered_warning(u));
    for (const IdenticalInputs& i : report.identical)
        show_problem(screen, identical_inputs_warning(i.first, i.second));
    for (const Kept& k : report.kept) show_problem(screen, kept_line(k, request.check));
    if (summary) {
        show_summary(screen, report, request.check, request.folder);
        show_changes(screen, report, request.verbose, request.check);
    }
    if (request.check) show(screen, msg::check_only());
    return finish(screen, 0);
}

int run(const Screen& screen, const std::vector<std::filesystem::path>& args) {
    // Set by check-first.bat, which passes on the paths dropped onto it.
    const auto from_batch =
        dropped_onto_batch(args, platform::environment_variable("PALETTE_GEN_BATCH").value_or(""),
                           platform::environment_variable("PALETTE_GEN_BATCH_LINE").value_or(""));
    // In a window of its own, or a batch file's that files were dropped onto: no console to type
    // into.
    const bool window = screen.own_console || from_batch.has_value();
    const auto parsed = parse_arguments(from_batch.value_or(args));
    if (const ArgumentProblem* problem = std::get_if<ArgumentProblem>(&parsed)) {
        // In a window, what it was given was dragged and dropped onto it, and there is no console
        // to type --help into.
        show_problem(screen, argument_problem(*problem, window));
        show(screen, window ? msg::usage_hint_window() : msg::usage_hint());
        return finish(screen, 2);
    }
    const Request& request = std::get<Request>(parsed);
    if (request.action == Request::Action::help)
        return print_page(usage(), screen.language) ? 0 : 1;
    if (request.action == Request::Action::version) {
        const Message version = msg::version(Text{PALETTE_GEN_VERSION});
        return platform::write_output_now(render(version, screen.language)) ? 0 : 1;
    }
    return generate(screen, request);
}

// Reports what escaped the run; an allocation that fails again while reporting it ends the
// program with exit 1 all the same.
void report_internal(const Screen& screen, const Message& problem) {
    try {
        show_problem(screen, problem);
        finish(screen, 1);
    } catch (...) {
    }
}

// Whatever escapes the run (an allocation that fails, a fault of the program) is reported, and
// nothing is written: the temporary output goes with the unwinding.
int guarded_run(const std::vector<std::filesystem::path>& args) {
    platform::prepare_streams();
    platform::prepare_interruptions();
    const Screen screen{user_language(), platform::owns_its_console()};
    try {
        return run(screen, args);
    } catch (const std::bad_alloc&) {
        report_internal(screen, msg::out_of_memory());
    } catch (const std::exception& e) {
        report_internal(screen, msg::internal_error(Text{e.what()}));
    } catch (...) {
        report_internal(screen, msg::internal_error(Text{"?"}));
    }
    return 1;
}

}  // namespace

#ifdef _WIN32
// Wide arguments: Explorer passes dropped Japanese paths that the narrow ones would garble.
int wmain(int argc, wchar_t** argv) {
    return guarded_run(std::vector<std::filesystem::path>(argv + 1, argv + argc));
}
#else
int main(int argc, char** argv) {
    return guarded_run(std::vector<std::filesystem::path>(argv + 1, argv + argc));
}
#endif
