#include "program/run.hpp"

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "formats/character.hpp"
#include "formats/flow.hpp"
#include "formats/stage.hpp"
#include "generator/generate.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"
#include "platform/interruptions.hpp"
#include "platform/system.hpp"
#include "program/console_text.hpp"
#include "program/file_lookup.hpp"
#include "program/file_names.hpp"
#include "program/landing.hpp"
#include "program/problems.hpp"
#include "table/system_table.hpp"

namespace program {
namespace {

// A mapped input, watched so that a file that shrinks under the run ends it with a message.
struct WatchedMapping {
    WatchedMapping(platform::Mapping bytes, std::string message)
        : mapped(std::move(bytes)), watch(mapped.bytes(), std::move(message)) {}
    platform::Mapping mapped;
    platform::MappingWatch watch;
};

// Thrown at the commit when an input is not the file that was read any more.
class InputChanged : public std::exception {
  public:
    explicit InputChanged(std::u8string_view name) : name_(name) {}
    std::u8string_view name() const { return name_; }
    const char* what() const noexcept override { return "an input changed"; }

  private:
    std::u8string_view name_;
};

// An input, held open until the output has landed, with its identity when it was opened.
struct OpenedInput {
    std::u8string_view name;
    std::filesystem::path found;  // the name it was found under in the folder
    platform::File file;
    platform::FileIdentity identity;
};

// Whether `bytes` read whole as a record of `kind` (a file saved under another kind's name).
bool reads_as(std::span<const std::uint8_t> bytes, FileKind kind) {
    try {
        if (kind == FileKind::stage) {
            (void)formats::read_stage(formats::Source{nullptr, bytes},
                                      [](formats::Diagnostic, std::size_t) {});
            return true;
        }
        formats::ByteReader in(bytes, nullptr);
        if (kind == FileKind::character) {
            formats::CharacterRecord c;
            in(c);
        } else {
            formats::FlowRecord f;
            in(f);
        }
        return in.remaining() == 0;
    } catch (const formats::FormatError&) {
        return false;
    }
}

// A character or a flow is held whole in memory: larger than this, a file is not one.
constexpr std::size_t largest_record_file = std::size_t{64} << 20;

// The kind that a file which does not read as `kind` reads as instead, if any. A stage with
// bytes after it did read as a stage.
std::optional<FileKind> looks_like(std::span<const std::uint8_t> bytes, FileKind kind,
                                   const formats::FormatError& error) {
    if (error.fault() == formats::FormatFault::bytes_after_stage) return std::nullopt;
    for (const FileKind other : {FileKind::stage, FileKind::character, FileKind::flow}) {
        if (other == kind || (other != FileKind::stage && bytes.size() > largest_record_file))
            continue;
        if (reads_as(bytes, other)) return other;
    }
    return std::nullopt;
}

// What changed in the game from the old output, read from its open file, to the stage generated
// in `in`.
generator::Comparison compare_with_old(
    const platform::File& old, const platform::FileIdentity& identity, const generator::Inputs& in,
    std::span<const formats::Element<formats::CharacterRecord>> overwritten, Language language) {
    using Outcome = generator::Comparison::Outcome;
    try {
        platform::FileFault fault;
        platform::Mapping mapped = old.map(identity.size, fault);
        if (fault) return {.outcome = Outcome::not_generated};
        const auto source = std::make_shared<const WatchedMapping>(
            std::move(mapped),
            render(msg::problem_line(msg::input_changed(FileName{display_name(output_file)})),
                   language) +
                "\n");
        const formats::Stage stage = formats::read_stage(
            formats::Source{source, source->mapped.bytes()},
            [](formats::Diagnostic, std::size_t) {}, generator::rewritten_characters);
        return generator::compare_outputs(stage, in, overwritten);
    } catch (const formats::FormatError&) {
        return {.outcome = Outcome::not_generated};
    } catch (const std::bad_alloc&) {
        return {.outcome = Outcome::beyond_bounds};
    }
}

// Judges the old output and the backup before the landing replaces them: what changed in the game
// for the summary, and whether each file whose provenance the record cannot give holds what the
// user made (it differs from what the inputs give beyond the table's rows, or it cannot be
// compared), to be kept first.
landing::Judged judge(const landing::Compared& old, const generator::Inputs& in,
                      std::span<const formats::Element<formats::CharacterRecord>> overwritten,
                      const RunOptions& options, RunReport& report) {
    // A file that cannot be compared is kept too.
    const auto users = [](const generator::Comparison& c) {
        return c.outcome != generator::Comparison::Outcome::compared || c.differs_elsewhere;
    };
    landing::Judged judged;
    std::optional<generator::Comparison> comparison;
    if (old.output) {
        report.had_old_output = true;
        const bool needed =
            options.tell_changes || (!old.same && old.output_provenance == Provenance::unknown);
        if (old.same) {
            comparison = generator::Comparison{};
        } else if (needed) {
            comparison = compare_with_old(*old.output, old.output_identity, in, overwritten,
                                          options.language);
        }
        if (options.tell_changes && comparison) report.comparison = *comparison;
        judged.output_is_users = !comparison || users(*comparison);
    }
    if (old.backup) {
        judged.backup_is_users = users(
            compare_with_old(*old.backup, old.backup_identity, in, overwritten, options.language));
    }
    return judged;
}

// Parsers of a character or flow file's bytes into `record`.
auto read_into(formats::CharacterRecord& record) {
    return [&record](const formats::Source& s, const formats::DiagnosticSink& sink) {
        record = formats::read_character(s.bytes, sink);
    };
}
auto read_into(formats::FlowRecord& record) {
    return [&record](const formats::Source& s, const formats::DiagnosticSink& sink) {
        record = formats::read_flow(s.bytes, sink);
    };
}

// A parser of a binary input's bytes, with the sink of its diagnostics.
using Parse = std::function<void(const formats::Source&, const formats::DiagnosticSink&)>;

// How the binary input `file` is read into `in`: the base stage with the characters that
// generation rewrites held as records, a character or a flow file into its member.
Parse reader_of(const NamedInput& file, generator::Inputs& in) {
    using generator::Input;
    switch (file.input) {
        case Input::base_stage:
            return [&in](const formats::Source& s, const formats::DiagnosticSink& sink) {
                in.base = formats::read_stage(s, sink, generator::rewritten_characters);
            };
        case Input::default_template:
            return read_into(in.default_template);
        case Input::stage_template:
            return read_into(in.stage_template);
        case Input::first_page:
            return read_into(in.flows.first_page);
        case Input::next_world:
            return read_into(in.flows.next_world);
        case Input::next_page:
            return read_into(in.flows.next_page);
        case Input::previous_page:
            return read_into(in.flows.previous_page);
        case Input::system_table:  // read by load_table()
            break;
    }
    return {};
}

using Mappings = std::array<std::shared_ptr<const WatchedMapping>, generator::input_count>;

// The templates that repeat an earlier one of their group byte for byte: the default and the
// stage template; the four progress flows.
std::vector<IdenticalInputs> identical_templates(const Mappings& mapped) {
    using generator::Input;
    const std::vector<std::vector<Input>> groups = {
        {Input::default_template, Input::stage_template},
        {Input::first_page, Input::next_world, Input::next_page, Input::previous_page}};
    const auto bytes = [&](Input i) { return mapped[static_cast<std::size_t>(i)]->mapped.bytes(); };
    std::vector<IdenticalInputs> identical;
    for (const std::vector<Input>& group : groups) {
        for (auto later = group.begin(); later != group.end(); ++later) {
            const auto same = std::find_if(group.begin(), later, [&](Input earlier) {
                return mapped[static_cast<std::size_t>(earlier)] &&
                       mapped[static_cast<std::size_t>(*later)] &&
                       std::ranges::equal(bytes(earlier), bytes(*later));
            });
            if (same != later)
                identical.push_back({named_input(*same).name, named_input(*later).name});
        }
    }
    return identical;
}

// One run: the inputs it opened, held until the output has landed, and what it found.
class Run {
  public:
    Run(const RunOptions& options, const platform::Folder& folder)
        : options_(options), folder_(folder) {}

    RunReport& report() { return report_; }

    // The input's file, opened; null when it cannot be, and then a problem says why.
    const OpenedInput* open(std::u8string_view name) {
        return open(name, find_input(folder_, name));
    }

    // The input's file under the name `lookup` found, opened; null when it cannot be, and then a
    // problem says why (with the near misses of `lookup` when it is missing).
    const OpenedInput* open(std::u8string_view name, const Lookup& lookup) {
        platform::FileFault fault;
        platform::File file = folder_.open_input(lookup.name, fault);
        platform::ErrorCode error = 0;
        const platform::FileIdentity identity =
            fault ? platform::FileIdentity{} : file.identity(error);
        if (error) fault = {platform::FileFault::Kind::cannot_read, error, 0};
        if (!fault) {
            opened_.push_back(OpenedInput{name, lookup.name, std::move(file), identity});
            return &opened_.back();
        }
        if (fault.kind == platform::FileFault::Kind::missing) {
            // Worded once every input has been looked for.
            missing_.push_back({report_.problems.size(), name, lookup});
            report_.problems.push_back(msg::input_missing_here(FileName{display_name(name)}));
        } else {
            report_.problems.push_back(input_problem(fault, name, lookup, options_.folder));
        }
        return nullptr;
    }

    // Words the inputs that are missing: when many are (a first start in the wrong folder), one
    // message for them all in place of the first; else one each, the folder named once.
    void word_missing() {
        if (missing_.empty()) return;
        if (missing_.size() >= first_start_missing) {
            Message first = first_start_problem();
            for (auto m = missing_.rbegin(); m != missing_.rend(); ++m)
                report_.problems.erase(report_.problems.begin() +
                                       static_cast<std::ptrdiff_t>(m->at));
            report_.problems.insert(
                report_.problems.begin() + static_cast<std::ptrdiff_t>(missing_.front().at),
                std::move(first));
            return;
        }
        const platform::FileFault missing{platform::FileFault::Kind::missing, 0, 0};
        const Missing& first = missing_.front();
        report_.problems[first.at] =
            input_problem(missing, first.name, first.lookup, options_.folder);
        for (std::size_t i = 1; i < missing_.size(); ++i) {
            const Missing& m = missing_[i];
            if (!m.lookup.near_misses.empty())
                report_.problems[m.at] = input_problem(missing, m.name, m.lookup, options_.folder);
        }
    }

    // Maps a binary input and hands its bytes to `parse` with the sink of its diagnostics.
    void load(const NamedInput& file, const Parse& parse) {
        const std::u8string_view name = file.name;
        const FileKind kind = file.kind;
        const OpenedInput* input = open(name);
        if (!input) return;
        counted_.push_back(UncoveredRecords{name});
        UncoveredRecords& counts = counted_.back();
        platform::FileFault fault;
        const auto source = mapping(*input, fault);
        if (fault) {
            report_.problems.push_back(input_problem(fault, name, {}, options_.folder));
            return;
        }
        try {
            parse(formats::Source{source, source->mapped.bytes()}, reading_sink(counts));
            mapped_[static_cast<std::size_t>(file.input)] = source;
        } catch (const formats::FormatError& e) {
            // Nothing of a damaged file is carried over: no warning speaks of it.
            counts = UncoveredRecords{name};
            report_.problems.push_back(
                format_problem(e, name, kind, looks_like(source->mapped.bytes(), kind, e)));
        }
    }

    // Reads the system table: the one file of its names that is there, or each of them when
    // several are, which must then read as one table (file times say nothing: copies,
    // unpacking and cloud sync shift them).
    std::optional<table::SystemTable> load_table(const NamedInput& file) {
        const TableLookup lookup = find_table(folder_);
        for (const std::u8string_view locked : lookup.open_in_spreadsheet)
            report_.notes.push_back(msg::note_table_open(FileName{display_name(locked)}));
        if (lookup.files.empty()) {
            (void)open(file.name, lookup.missing);  // missing, with the names that come close
            return std::nullopt;
        }
        std::vector<TableRead> reads;
        for (const TableLookup::Found& found : lookup.files) {
            const OpenedInput* input = open(found.name, Lookup{found.found, {}});
            if (!input) return std::nullopt;
            std::optional<TableRead> read = read_table(*input);
            if (!read) return std::nullopt;
            reads.push_back(std::move(*read));
        }
        TableRead& first = reads.front();
        for (const TableRead& other : reads) {
            if (!other.same_rows(first)) {
                report_.problems.push_back(msg::tables_differ(FileName{display_name(first.name)},
                                                              FileName{display_name(other.name)}));
                return std::nullopt;
            }
        }
        for (const TableRead& read : reads) {
            if (read.name == system_table_file && read.loaded && read.loaded->sheet)
                report_.notes.push_back(msg::note_workbook_under_csv_name(
                    FileName{display_name(read.name)}, kind_words(read.loaded->sheet->kind)));
        }
        if (!first.loaded) {
            for (const table::TableProblem& p : first.problems)
                report_.problems.push_back(table_problem(p, first.name));
            return std::nullopt;
        }
        report_.table_file = first.name;
        if (first.loaded->sheet) report_.table_sheet = first.loaded->sheet->name;
        return std::move(first.loaded->table);
    }

    // The first input that is not the file it was when it was opened.
    std::optional<std::u8string_view> changed_input() const {
        for (const OpenedInput& o : opened_) {
            if (folder_.identity(o.found) != o.identity) return o.name;
        }
        return std::nullopt;
    }

    // The inputs' identities, which the output must not share.
    std::vector<std::pair<platform::FileIdentity, std::u8string_view>> identities() const {
        std::vector<std::pair<platform::FileIdentity, std::u8string_view>> all;
        for (const OpenedInput& o : opened_) all.emplace_back(o.identity, o.name);
        return all;
    }

    formats::DiagnosticSink writing_sink() const {
        return [print = options_.print_diagnostic_lines](formats::Diagnostic d, std::size_t n) {
            if (print) print_diagnostic_lines(d, n);
        };
    }

    // A file that another program changed meanwhile may look damaged: when one changed (or else
    // `fallback` is named), that is the one problem to report. Says whether it was reported.
    bool report_change(std::u8string_view fallback = {}) {
        const auto changed = changed_input();
        if (!changed && fallback.empty()) return false;
        report_.problems = {msg::input_changed(FileName{display_name(changed.value_or(fallback))})};
        return true;
    }

    // Generates the output stage from the inputs and lands it, or reports why not.
    void generate_and_land(generator::Inputs& in) {
        try {
            // What the new stage shows no more, for telling what else differs from the old one.
            const std::vector<formats::Element<formats::CharacterRecord>> overwritten =
                generator::characters_to_overwrite(in);
            for (Message& p : shape_problems(generator::generate(in), report_.table_file))
                report_.problems.push_back(std::move(p));
            if (!report_.problems.empty()) {
                report_change();
                return;
            }
            land(in, overwritten);
            for (const auto& rows : in.table.rows_by_world) report_.stages += rows.size();
            report_.last_slot = generator::palette_size_needed(in.table) - 1;
        } catch (const formats::FormatError&) {
            // The base stage's elements are parsed from its mapping when generation or writing
            // needs them; bytes that read well before and not now were rewritten in place.
            report_change(base_stage_file);
        } catch (const OutputError& e) {
            // Writing bytes of a mapped input that was cut short meanwhile fails (EFAULT) rather
            // than faults: the input's change is the cause to report.
            if (!report_change()) report_.problems = {output_problem(e.fault(), options_.folder)};
        } catch (const InputChanged& e) {
            report_change(e.name());
        }
    }

    // The report, with the inputs that hold uncovered records.
    RunReport finish() && {
        for (const UncoveredRecords& u : counted_) {
            if (u.commands + u.effects > 0) report_.uncovered.push_back(u);
        }
        report_.identical = identical_templates(mapped_);
        return std::move(report_);
    }

  private:
    // The new stage written through the landing, which compares it with the old output; the
    // old output and the backup judged before the commit, and what was kept of the user's.
    void land(const generator::Inputs& in,
              std::span<const formats::Element<formats::CharacterRecord>> overwritten) {
        LandingPlan plan{std::filesystem::path(output_file), std::filesystem::path(backup_file),
                         identities()};
        plan.kept_folder = std::filesystem::path(kept_folder);
        plan.record = std::filesystem::path(record_file);
        plan.check_only = options_.check_only;
        plan.on_wait = [&] {
            print_message(msg::problem_line(msg::waiting_for_other_run()), options_.language);
        };
        SystemFolder fs(folder_);
        landing::Landing<SystemFolder> landing(fs, plan);
        formats::write_stage(
            in.base, [&](std::span<const std::uint8_t> bytes) { landing.take(bytes); },
            writing_sink());
        const landing::Judged judged =
            judge(landing.compared(), in, overwritten, options_, report_);
        try {
            report_.outcome = landing.commit(judged, [&] {
                if (const auto changed = changed_input()) throw InputChanged(*changed);
            });
        } catch (const OutputError& e) {
            report_.kept = landing.kept();
            report_.backup_replaced = e.fault().backup_replaced;
            throw;
        }
        report_.kept = landing.kept();
    }

    // One of the table's files, read: its table, or the problems that say why it is none.
    struct TableRead {
        std::u8string_view name;
        std::optional<table::LoadedTable> loaded;
        std::vector<table::TableProblem> problems;

        bool same_rows(const TableRead& other) const {
            if (loaded && other.loaded) return loaded->table == other.loaded->table;
            return !loaded && !other.loaded && problems == other.problems;
        }
    };

    // The table in the file; none when it cannot be read, and then a problem says why. A
    // workbook's name is read as a workbook; the CSV's as what its first bytes say.
    std::optional<TableRead> read_table(const OpenedInput& input) {
        TableRead read{input.name, std::nullopt, {}};
        platform::FileFault fault;
        const std::string bytes = input.file.read_up_to(table::max_table_bytes, fault);
        if (fault) {
            report_.problems.push_back(input_problem(fault, input.name, {}, options_.folder));
            return std::nullopt;
        }
        try {
            read.loaded = input.name == system_table_file ? table::load_system_table(bytes)
                                                          : table::load_workbook_table(bytes);
        } catch (const table::TableError& e) {
            read.problems = e.problems();
        }
        return read;
    }

    static Message kind_words(workbook::Kind kind) {
        return kind == workbook::Kind::spreadsheetml ? msg::kind_xlsx() : msg::kind_ods();
    }

    // The input's bytes, mapped and watched; none, and why in `fault`, when they cannot be.
    std::shared_ptr<const WatchedMapping> mapping(const OpenedInput& input,
                                                  platform::FileFault& fault) {
        platform::Mapping mapped = input.file.map(input.identity.size, fault);
        if (fault) return nullptr;
        const Message line =
            msg::problem_line(msg::input_changed(FileName{display_name(input.name)}));
        return std::make_shared<const WatchedMapping>(std::move(mapped),
                                                      render(line, options_.language) + "\n");
    }

    // Counts the input's diagnostics in `counts`, for its warning, and prints their lines.
    formats::DiagnosticSink reading_sink(UncoveredRecords& counts) const {
        return [&counts, print = options_.print_diagnostic_lines](formats::Diagnostic d,
                                                                  std::size_t n) {
            (d == formats::Diagnostic::uncovered_command ? counts.commands : counts.effects) += n;
            if (print) print_diagnostic_lines(d, n);
        };
    }

    // An input that is not there: where its problem stands in the report.
    struct Missing {
        std::size_t at;
        std::u8string_view name;
        Lookup lookup;
    };
    // When this many inputs are missing, the run was started where they are not.
    static constexpr std::size_t first_start_missing = 5;

    Message first_start_problem() const {
        if (!platform::in_temporary_folder(options_.folder)) {
            if (const auto inside = game_folder_inside()) return *inside;
        }
        MessageList lines{msg::first_run_folder(shown_folder(options_.folder)),
                          msg::first_run_missing_files()};
        for (const Missing& m : missing_) {
            const FileName file{display_name(m.name)};
            if (m.lookup.near_misses.empty()) {
                lines.push_back(msg::list_item(msg::file_name(file)));
                continue;
            }
            MessageList names;
            for (const NearMiss& near : m.lookup.near_misses)
                names.push_back(msg::file_name(FileName{display_path(near.name)}));
            lines.push_back(msg::list_item(msg::first_run_near_miss(file, std::move(names))));
        }
        if (platform::folders_are_dropped_onto_programs()) {
            lines.push_back(msg::first_run_try_sample(FileName{display_name(sample_folder)}));
            lines.push_back(msg::first_run_own_folder());
        } else {
            lines.push_back(msg::first_run_try_examples());
        }
        if (platform::in_temporary_folder(options_.folder))
            return msg::first_run_from_zip(Lines{std::move(lines)});
        if (missing_.size() == named_inputs.size())
            return msg::first_run_all(Lines{std::move(lines)});
        return msg::first_run(missing_.size(), Lines{std::move(lines)});
    }

    // The game's folder right inside this one, when the folder that holds it was given.
    std::optional<Message> game_folder_inside() const {
        std::array<std::u8string_view, named_inputs.size()> names{};
        std::ranges::transform(named_inputs, names.begin(),
                               [](const NamedInput& i) { return i.name; });
        // The package's samples are what the first start suggests anyway.
        const auto inside = folder_holding(folder_, options_.folder, names, first_start_missing,
                                           std::filesystem::path(sample_folder));
        if (!inside) return std::nullopt;
        const FileName name{display_path(inside->name)};
        Lines lines{{msg::first_run_folder(shown_folder(options_.folder))}};
        if (platform::folders_are_dropped_onto_programs())
            return msg::first_run_folder_inside(name, inside->files, std::move(lines));
        return msg::first_run_folder_inside_given(name, inside->files, std::move(lines));
    }

    RunReport report_;
    const RunOptions& options_;
    const platform::Folder& folder_;
    std::vector<Missing> missing_;
    std::deque<OpenedInput> opened_;
    std::deque<UncoveredRecords> counted_;
    Mappings mapped_;  // the inputs read whole, kept for comparing the templates
};

}  // namespace

RunReport run_generation(const RunOptions& options) {
    platform::ErrorCode error = 0;
    const platform::Folder folder = platform::Folder::open(options.folder, error);
    if (error) {
        RunReport report;
        report.problems.push_back(folder_problem(options.folder, error));
        return report;
    }
    Run run(options, folder);
    generator::Inputs in;
    std::optional<table::SystemTable> table;
    for (const NamedInput& file : named_inputs) {
        if (file.kind == FileKind::table) {
            table = run.load_table(file);
        } else {
            run.load(file, reader_of(file, in));
        }
    }
    run.word_missing();
    if (run.report().problems.empty()) {
        in.table = std::move(*table);
        run.generate_and_land(in);
    } else {
        run.report_change();
    }
    return std::move(run).finish();
}

}  // namespace program
