// The world around a run, on the real program: closed or failing standard streams, runs at
// once in one folder, inputs that are not plain files, inputs that change while a run reads
// them, files held by other programs.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "program/file_names.hpp"
#include "program/messages.hpp"
#include "tests/builder.hpp"
#include "tests/process.hpp"
#include "tests/program_lines.hpp"
#include "tests/workbook_builder.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace testsupport;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

program::FileName name_of(std::u8string_view file) { return {program::display_name(file)}; }

}  // namespace

#ifndef _WIN32

namespace {

// The standard input set, with uncovered commands so that the run prints diagnostic lines.
synth::InputSet chatty_set() {
    synth::InputSet set = synth::input_set({});
    set.base.palette[3].flows[0].commands.push_back({3, ""});
    set.default_template.flows[1].commands.push_back({3, ""});
    return set;
}

// The output of a run that nothing disturbed.
Bytes undisturbed_output(const synth::InputSet& set) {
    TempFolder folder;
    synth::write_inputs(folder.path(), set);
    const ProcessResult r = run_program(palette_gen(), folder.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return read_file(folder.path() / output_name);
}

bool has_temporary_file(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().ends_with(".palette-gen.tmp")) return true;
    }
    return false;
}

}  // namespace

TEST(Surroundings, ClosedStandardStreamsNeverReachTheOutput) {
    const synth::InputSet set = chatty_set();
    const Bytes expected = undisturbed_output(set);
    for (const bool all_closed : {false, true}) {
        SCOPED_TRACE(all_closed ? "0, 1 and 2 closed" : "1 closed");
        TempFolder folder;
        synth::write_inputs(folder.path(), set);
        RunOptions options;
        options.out = Output::closed;
        options.close_stdin_and_stderr = all_closed;
        const ProcessResult r = run_program(palette_gen(), folder.path(), options);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(read_file(folder.path() / output_name), expected);
        EXPECT_FALSE(has_temporary_file(folder.path()));
    }
}

TEST(Surroundings, StandardOutputThatFailsOrGoesAway) {
    // --help and --version that cannot be written say so in their exit code.
    TempFolder empty;
    for (const char* arg : {"--help", "--version"}) {
        SCOPED_TRACE(arg);
        RunOptions options{{arg}};
        options.out = Output::full;
        EXPECT_EQ(run_program(palette_gen(), empty.path(), options).exit_code, 1);
        options.out = Output::captured;
        EXPECT_EQ(run_program(palette_gen(), empty.path(), options).exit_code, 0);
    }
    EXPECT_TRUE(fs::is_empty(empty.path()));

    // Diagnostic lines that cannot be printed are dropped; the run finishes its output.
    const synth::InputSet set = chatty_set();
    const Bytes expected = undisturbed_output(set);
    for (const Output out : {Output::full, Output::broken_pipe}) {
        SCOPED_TRACE(out == Output::full ? "/dev/full" : "broken pipe");
        TempFolder folder;
        synth::write_inputs(folder.path(), set);
        RunOptions options;
        options.out = out;
        const ProcessResult r = run_program(palette_gen(), folder.path(), options);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(read_file(folder.path() / output_name), expected);
        EXPECT_FALSE(has_temporary_file(folder.path()));
    }
}

TEST(Surroundings, InputsThatAreNotFilesAreReportedAtOnce) {
    const auto files = synth::input_files(synth::input_set({}));
    struct Case {
        std::string what;
        std::function<void(const fs::path&)> make;
    };
    const std::vector<Case> kinds = {
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0666), 0); }},
        {"a link to an endless device",
         [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
    };
    for (const auto& kind : kinds) {
        for (const auto& replaced : files) {
            SCOPED_TRACE(kind.what + " in place of " + utf8(replaced.name));
            TempFolder folder;
            for (const auto& f : files) {
                if (f.name != replaced.name) write_file(folder.path() / fs::path(f.name), f.bytes);
            }
            kind.make(folder.path() / fs::path(replaced.name));
            const ProcessResult r = run_program(palette_gen(), folder.path());
            EXPECT_EQ(r.exit_code, 1);
            EXPECT_LT(r.seconds, 5.0);
            EXPECT_EQ(r.err,
                      problem_line(program::msg::input_not_a_file(name_of(replaced.name))) + "\n");
            EXPECT_FALSE(fs::exists(folder.path() / output_name));
        }
    }
}

namespace {

// Starts a run on a base stage large enough to take a while, stops it once its temporary file
// is there (the base stage mapped, the output being written), does `meanwhile`, and lets it go
// on.
ProcessResult run_interrupted(const fs::path& folder, const std::function<void()>& meanwhile) {
    StartedProgram run(palette_gen(), folder);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!has_temporary_file(folder) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    run.stop();
    EXPECT_TRUE(has_temporary_file(folder)) << "the run ended before it could be stopped";
    meanwhile();
    run.resume();
    return run.wait();
}

const synth::InputSet& large_set() {
    static const synth::InputSet set = synth::large_input_set(24 << 20);
    return set;
}

// The large set with names that reading normalises in the palette characters that generation
// keeps: writing them re-encodes their mapped bytes in memory instead of handing them to the
// system, so a mapping cut short faults (SIGBUS) rather than fails a write.
const synth::InputSet& reencoded_set() {
    static const synth::InputSet set = [] {
        synth::InputSet s = large_set();
        for (std::size_t slot = 216; slot < s.base.palette.size(); ++slot)
            s.base.palette[slot].name_form = synth::TextForm::no_zero;
        return s;
    }();
    return set;
}

}  // namespace

TEST(Surroundings, TwoRunsAtOnceWaitForEachOtherAndEachLandsOneCompleteOutput) {
    TempFolder folder;
    synth::write_inputs(folder.path(), large_set());
    const Bytes old = {'o', 'l', 'd'};
    write_file(folder.path() / output_name, old);
    record_as_landed(folder.path());
    std::optional<StartedProgram> second;
    const ProcessResult first = run_interrupted(folder.path(), [&] {
        // The second run starts while the first is stopped half-way through its output, and
        // waits for it: it says so after a second, and changes nothing meanwhile.
        second.emplace(palette_gen(), folder.path());
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        EXPECT_EQ(read_file(folder.path() / output_name), old);
    });
    const ProcessResult last = second->wait();
    EXPECT_EQ(first.exit_code, 0) << first.err;
    EXPECT_EQ(last.exit_code, 0) << last.err;
    EXPECT_EQ(last.err, problem_line(program::msg::waiting_for_other_run()) + "\n");
    const Bytes expected = undisturbed_output(large_set());
    EXPECT_EQ(read_file(folder.path() / output_name), expected);
    EXPECT_EQ(read_file(folder.path() / backup_name), old);
    EXPECT_FALSE(has_temporary_file(folder.path()));
}

TEST(Surroundings, AnInputThatChangesDuringTheRunStopsIt) {
    const auto base = fs::path(program::base_stage_file);
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> change;
        const synth::InputSet& set = large_set();
    };
    const auto cut_short = [](const fs::path& p) { fs::resize_file(p, fs::file_size(p) / 3); };
    const Case cases[] = {
        {"cut short", cut_short},
        {"cut short, its bytes re-encoded as they are written", cut_short, reencoded_set()},
        {"rewritten in place",
         [](const fs::path& p) {
             Bytes bytes = read_file(p);
             bytes[bytes.size() / 2] ^= 1;
             std::FILE* f = std::fopen(p.c_str(), "r+b");
             ASSERT_NE(f, nullptr);
             std::fwrite(bytes.data(), 1, bytes.size(), f);
             std::fclose(f);
         }},
        {"replaced",
         [](const fs::path& p) {
             const Bytes bytes = read_file(p);
             fs::remove(p);
             write_file(p, bytes);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        synth::write_inputs(folder.path(), c.set);
        write_file(folder.path() / output_name, {'o', 'l', 'd'});
        record_as_landed(folder.path());
        const ProcessResult r =
            run_interrupted(folder.path(), [&] { c.change(folder.path() / base); });
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(
            r.err,
            problem_line(program::msg::input_changed(name_of(program::base_stage_file))) + "\n");
        EXPECT_EQ(read_file(folder.path() / output_name), (Bytes{'o', 'l', 'd'}));
        EXPECT_FALSE(has_temporary_file(folder.path()));
        EXPECT_FALSE(fs::exists(folder.path() / backup_name));
    }
}

// The table kept as a workbook is watched as the CSV is: saved again while the run is stopped,
// it ends the run, and nothing is written.
TEST(Surroundings, AWorkbookThatChangesDuringTheRunStopsIt) {
    TempFolder folder;
    synth::write_inputs(folder.path(), large_set());
    const fs::path csv = folder.path() / fs::path(program::system_table_file);
    const fs::path xlsx = folder.path() / fs::path(program::system_table_files[0]);
    const std::string book =
        synth::xlsx_file({{"Sheet1", synth::rows_of_csv(large_set().table_csv)}});
    fs::remove(csv);
    write_file(xlsx, Bytes(book.begin(), book.end()));
    write_file(folder.path() / output_name, {'o', 'l', 'd'});
    const ProcessResult r = run_interrupted(folder.path(), [&] {
        // Saved again by the spreadsheet program: a new file under its name.
        fs::remove(xlsx);
        write_file(xlsx, Bytes(book.begin(), book.end()));
    });
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(
        r.err,
        problem_line(program::msg::input_changed(name_of(program::system_table_files[0]))) + "\n");
    EXPECT_EQ(read_file(folder.path() / output_name), (Bytes{'o', 'l', 'd'}));
    EXPECT_FALSE(has_temporary_file(folder.path()));
}

#else

TEST(Surroundings, AReadOnlyOutputIsReportedAsSuchAtOnce) {
    TempFolder folder;
    synth::write_inputs(folder.path(), synth::input_set({}));
    const fs::path output = folder.path() / output_name;
    write_file(output, {'o', 'l', 'd'});
    ASSERT_TRUE(SetFileAttributesW(output.c_str(), FILE_ATTRIBUTE_READONLY));
    // --check foresees it, with the run's exit code.
    const ProcessResult check = run_program(palette_gen(), folder.path(), {{"--check"}});
    const ProcessResult r = run_program(palette_gen(), folder.path());
    SetFileAttributesW(output.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(check.exit_code, 1) << check.err;
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, problem_line(program::msg::output_read_only(
                         program::FileName{program::display_name(program::output_file)})) +
                         "\n");
    EXPECT_LT(r.seconds, 5.0);
    EXPECT_EQ(read_file(output), (Bytes{'o', 'l', 'd'}));
}

TEST(Surroundings, AnInputHeldByAnotherProgramSaysSo) {
    TempFolder folder;
    synth::write_inputs(folder.path(), synth::input_set({}));
    // A spreadsheet program keeps the table it has open, shared with nobody.
    const fs::path table = folder.path() / fs::path(program::system_table_file);
    const HANDLE held = CreateFileW(table.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const ProcessResult r = run_program(palette_gen(), folder.path());
    CloseHandle(held);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err,
              problem_line(program::msg::input_in_use(name_of(program::system_table_file))) + "\n");
    EXPECT_FALSE(fs::exists(folder.path() / output_name));
}

#endif
