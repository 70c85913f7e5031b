/*
 * Runs the whole job: maps and parses the eight inputs, hands them to generate, and writes the
 * changed base stage. Problems are gathered as text lines in one vector, and an empty vector means
 * success. Reading goes on after a bad file, so one run reports the faults of all inputs, but
 * generation and writing each start only when no problem has come up. The parsed inputs live in
 * one Inputs object, whose base stage is changed in place and then written.
 */
#include "generator/run.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "formats/character.hpp"
#include "formats/flow.hpp"
#include "formats/stage.hpp"
#include "generator/input_checks.hpp"
#include "generator/input_files.hpp"
#include "generator/mapped_file.hpp"
#include "generator/output_file.hpp"
#include "generator/palette.hpp"
#include "generator/progress_flows.hpp"
#include "table/system_table.hpp"

namespace generator {
namespace {

// Maps a whole input file, or says why it cannot be read.
std::optional<MappedFile> read_input(const std::filesystem::path& path,
                                     std::vector<std::string>& problems) {
    std::error_code ec;
    // The overload with an error code does not throw; a status that could not be found out counts
    // as no such file.
    const auto status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status)) {
        problems.push_back(shown(path) +
                           ": no such file (it must be in the folder the program runs in)");
        return std::nullopt;
    }
    if (std::filesystem::is_directory(status)) {
        problems.push_back(shown(path) + ": is a folder, not an input file");
        return std::nullopt;
    }
    // map gives no reason when it fails, so the cases with a clearer message are sorted out above.
    auto file = MappedFile::map(path);
    if (!file) problems.push_back(shown(path) + ": cannot be read");
    return file;
}

// Parses one input with `parse`, turning a format error into a problem line naming the file.
template <class Parse>
void parse_input(const std::filesystem::path& path, std::vector<std::string>& problems,
                 Parse parse) {
    // Other exceptions pass through, so a parse function with an error type of its own has to deal
    // with it itself.
    try {
        parse();
    } catch (const formats::FormatError& e) {
        problems.push_back(shown(path) + ": " + e.what());
    }
}

// Reads and parses one input; the file is released once parsed.
template <class Parse>
void load(const std::filesystem::path& path, std::vector<std::string>& problems, Parse parse) {
    // The mapping ends with this block, so `parse` must copy out whatever it keeps of the bytes. A
    // file that could not be read has its problem line already and is not parsed.
    if (const std::optional<MappedFile> file = read_input(path, problems)) {
        parse_input(path, problems, [&] { parse(file->bytes()); });
    }
}

// Writes each diagnostic's line to standard output; stdio buffers the lines.
void print_diagnostics(formats::Diagnostic d, std::size_t count) {
    const std::string_view line = formats::diagnostic_line(d);
    // A diagnostic that occurred `count` times gives the same line that many times.
    for (std::size_t i = 0; i < count; ++i) std::fwrite(line.data(), 1, line.size(), stdout);
}

// Turns a table problem into a line "FILE:LINE:COLUMN: fault", until the messages come from
// their catalogue.
std::string table_problem_line(const std::filesystem::path& path, const table::TableProblem& p) {
    // The value of the fault is the index, so the names must stand in the order of the
    // enumerators. The assertion below compares the number of names only; a new fault needs its
    // name at the matching place.
    static constexpr const char* names[] = {
        "too_large",
        "utf16",
        "bad_utf8",
        "not_code_page_932",
        "quote_not_closed",
        "text_after_quote",
        "header_is_a_row",
        "world_empty",
        "world_only",
        "too_many_cells",
        "not_a_number",
        "world_out_of_range",
        "name_too_long",
        "name_not_shift_jis",
        "name_has_zero_byte",
        "row_sum_out_of_range",
        "world_sum_out_of_range",
        "grand_total_out_of_range",
        "too_many_problems",
    };
    static_assert(std::size(names) ==
                  static_cast<std::size_t>(table::TableFault::too_many_problems) + 1);
    return shown(path) + ":" + std::to_string(p.line) + ":" + std::to_string(p.column) + ": " +
           names[static_cast<std::size_t>(p.fault)];
}

}  // namespace

std::vector<std::string> generate(Inputs& in) {
    // The checks come first because the two steps below index into the stage and the templates
    // without testing.
    std::vector<std::string> problems = check_inputs(in);
    if (!problems.empty()) return problems;
    // The palette comes before the flows, which need its first slots to point at the new
    // characters. Both steps change in.base, so a second call would start from the changed stage.
    const FirstSlots first_slots =
        generate_palette(in.base, in.stage_template, in.default_template, in.table);
    rebuild_progress_flows(in.base, first_slots, in.table, in.flows);
    return problems;
}

std::vector<std::string> run_generation(const std::filesystem::path& folder) {
    const auto in_folder = [&](std::u8string_view name) {
        return folder / std::filesystem::path(name);
    };
    std::vector<std::string> problems;
    Inputs in;

    // The readers and the final writing share this one sink.
    const formats::DiagnosticSink diagnostics = print_diagnostics;

    // The base stage keeps its mapped file: its elements stay checked ranges of it, and writing
    // copies them from it.
    const auto base_path = in_folder(base_stage_file);
    if (std::optional<MappedFile> file = read_input(base_path, problems)) {
        // The mapping moves to shared ownership before bytes() is taken. The Source holds a share,
        // so the mapping outlives this block.
        const auto base = std::make_shared<const MappedFile>(std::move(*file));
        parse_input(base_path, problems, [&] {
            in.base = formats::read_stage(formats::Source{base, base->bytes()}, diagnostics);
        });
    }
    load(in_folder(default_template_file), problems,
         [&](const auto& b) { in.default_template = formats::read_character(b, diagnostics); });
    load(in_folder(stage_template_file), problems,
         [&](const auto& b) { in.stage_template = formats::read_character(b, diagnostics); });
    const auto table_path = in_folder(system_table_file);
    // A table error carries a list of problems. It is caught inside the parse function so that
    // each of them becomes its own line with its place in the table.
    load(table_path, problems, [&](std::span<const std::uint8_t> b) {
        try {
            in.table =
                table::parse_system_table({reinterpret_cast<const char*>(b.data()), b.size()});
        } catch (const table::TableError& e) {
            for (const table::TableProblem& p : e.problems()) {
                problems.push_back(table_problem_line(table_path, p));
            }
        }
    });
    // Each file name is paired with the field its flow is parsed into, so the loop can treat the
    // four alike.
    const std::pair<std::u8string_view, formats::FlowRecord*> flow_files[] = {
        {first_page_file, &in.flows.first_page},
        {next_world_file, &in.flows.next_world},
        {next_page_file, &in.flows.next_page},
        {previous_page_file, &in.flows.previous_page},
    };
    for (const auto& [name, flow] : flow_files) {
        load(in_folder(name), problems,
             [&, f = flow](const auto& b) { *f = formats::read_flow(b, diagnostics); });
    }
    // An input that failed still has its default value in `in`, so generation must not start with
    // it.
    if (!problems.empty()) return problems;

    problems = generate(in);
    if (!problems.empty()) return problems;
    try {
        // The stage is written piece by piece into the sink, so the whole output is not built in
        // memory here first. The base file's mapping is still needed at this point, and `in` holds
        // it until the function returns.
        write_output(
            folder, std::filesystem::path(output_file), std::filesystem::path(backup_file),
            [&](const formats::ByteSink& sink) { formats::write_stage(in.base, sink, diagnostics); },
            [] {});
    } catch (const OutputError& e) {
        problems.push_back(render(e.message(), Language::english));
    } catch (const formats::FormatError& e) {
        // This error arose while writing, so the line names the output file and not an input.
        problems.push_back(shown(in_folder(output_file)) + ": " + e.what());
    }
    return problems;
}

}  // namespace generator
