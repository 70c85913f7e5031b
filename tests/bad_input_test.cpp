// Bad input on the real program: every case ends with exit code 1, a message on standard error
// that names the file, and no new or changed file; quickly and in little memory.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>

#include "program/file_names.hpp"
#include "tests/builder.hpp"
#include "tests/process.hpp"
#include "tests/program_lines.hpp"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

std::size_t total_size(const std::vector<synth::NamedFile>& files) {
    std::size_t n = 0;
    for (const auto& f : files) n += f.bytes.size();
    return n;
}

// Peak memory of the program doing next to nothing, the baseline for the memory bound.
long baseline_kb() {
    static const long kb = [] {
        TempFolder folder;
        return run_program(palette_gen(), folder.path(), {{"--version"}}).peak_kb;
    }();
    return kb;
}

// Writes the files into a fresh folder beside an existing output, runs the program there and
// checks the outcome of a bad input.
void expect_rejected(const std::vector<synth::NamedFile>& files, const std::string& file_in_message,
                     const std::function<void(const fs::path&)>& damage = nullptr,
                     RunOptions options = {}) {
    TempFolder folder;
    synth::write_files(folder.path(), files);
    write_file(folder.path() / fs::path(program::output_file), {'o', 'l', 'd'});
    if (damage) damage(folder.path());
    const auto before = snapshot(folder.path());

    const ProcessResult r = run_program(palette_gen(), folder.path(), options);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.err.rfind("palette-gen: " + file_in_message, 0), 0u) << r.err;
    EXPECT_EQ(snapshot(folder.path()), before);
#ifdef _WIN32
    EXPECT_LT(r.seconds, 5.0);  // starting a process under an emulator takes a while
#else
    EXPECT_LT(r.seconds, 1.0);
#endif
    if (r.peak_kb >= 0) {
        // A few times the input on top of what the program takes doing nothing; the sanitizers'
        // redzones and quarantine multiply what every allocation costs.
#ifdef PALETTE_GEN_SANITIZED
        constexpr long factor = 64, slack_kb = 16 * 1024;
#else
        constexpr long factor = 4, slack_kb = 4 * 1024;
#endif
        const long input_kb = static_cast<long>(total_size(files) / 1024);
        EXPECT_LE(r.peak_kb, baseline_kb() + factor * input_kb + slack_kb);
    }
}

// Cut points from 0 to the last byte: every one near both ends, and spread in between.
std::vector<std::size_t> cut_points(std::size_t size) {
    std::vector<std::size_t> cuts;
    for (std::size_t c = 0; c < size; ++c) {
        if (c < 8 || c + 8 >= size || c % std::max<std::size_t>(1, size / 24) == 0)
            cuts.push_back(c);
    }
    return cuts;
}

// A stage too small to generate from, with every kind of record and count in it.
synth::Emitter small_stage() {
    std::vector<synth::CommandSpec> commands = {{19, "m"}, {17, "r"}, {14, ""}, {22, ""}};
    synth::StageSpec shape;
    shape.text_a = "a";
    shape.records_a = 1;
    shape.palette = {{"c", {{"f", 1, 1, commands}}}, {"d", {}}};
    shape.items = {{"i", {2, 3}}};
    shape.numbered_records_a = 1;
    shape.numbered_characters = {{"n", {{"g", 1, 1, {{19, "x"}}}}}};
    shape.numbered_items = {{"j", {3}}};
    shape.records_b = 1;
    shape.slot_texts = {"s", "t"};
    synth::Emitter e;
    synth::emit_stage(e, shape);
    return e;
}

}  // namespace

TEST(BadInput, EveryInputCutShort) {
    const auto files = synth::input_files(synth::input_set({}));
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string name = utf8(files[i].name);
        if (files[i].name == program::system_table_file) continue;  // a cut table may be whole
        for (std::size_t cut : cut_points(files[i].bytes.size())) {
            SCOPED_TRACE(name + " cut at " + std::to_string(cut));
            auto damaged = files;
            damaged[i].bytes.resize(cut);
            expect_rejected(damaged, name);
        }
    }
}

TEST(BadInput, TheTableCutShortIsWholeOrRejected) {
    // A table cut at a line end, or inside its last row's cells, can be a whole table with fewer
    // rows; any other cut must be rejected like a damaged file.
    const auto files = synth::input_files(synth::input_set({}));
    const std::string name = utf8(program::system_table_file);
    int rejected = 0;
    for (std::size_t cut :
         cut_points(synth::file_bytes(files, program::system_table_file).size())) {
        SCOPED_TRACE(cut);
        auto damaged = files;
        synth::file_bytes(damaged, program::system_table_file).resize(cut);
        TempFolder folder;
        synth::write_files(folder.path(), damaged);
        const ProcessResult r = run_program(palette_gen(), folder.path());
        const bool written = fs::exists(folder.path() / fs::path(program::output_file));
        if (r.exit_code == 0) {
            EXPECT_TRUE(written);
            EXPECT_EQ(r.err, "");
        } else {
            ++rejected;
            EXPECT_EQ(r.exit_code, 1);
            EXPECT_EQ(r.err.rfind("palette-gen: " + name, 0), 0u) << r.err;
            EXPECT_FALSE(written);
        }
    }
    EXPECT_GT(rejected, 0);
}

TEST(BadInput, EveryCountOfASmallStageHugeOrNegative) {
    const synth::Emitter stage = small_stage();
    const auto files = synth::input_files(synth::input_set({}));
    const std::string name = utf8(program::base_stage_file);
    // The last 1000 counts are the slot table's texts, all alike: three of them stand for all.
    std::vector<std::size_t> offsets = stage.count_offsets;
    ASSERT_GT(offsets.size(), 1020u);
    const std::size_t slots = offsets.size() - 1000;
    offsets.erase(offsets.begin() + static_cast<std::ptrdiff_t>(slots) + 2, offsets.end() - 1);
    for (std::size_t at : offsets) {
        for (std::int32_t value : {std::numeric_limits<std::int32_t>::max(), 0x10000000, -1,
                                   std::numeric_limits<std::int32_t>::min()}) {
            SCOPED_TRACE("count at " + std::to_string(at) + " set to " + std::to_string(value));
            auto damaged = files;
            synth::Bytes& base = synth::file_bytes(damaged, program::base_stage_file);
            base = stage.out;
            for (std::size_t b = 0; b < 4; ++b) {
                base[at + b] =
                    static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * b));
            }
            expect_rejected(damaged, name);
        }
    }
}

TEST(BadInput, AnUncoveredCommandNumberWherePayloadBytesFollow) {
    const synth::InputSet set = synth::input_set({});
    synth::Emitter stage;
    synth::emit_stage(stage, set.base);
    auto files = synth::input_files(set);
    ASSERT_EQ(stage.out, synth::file_bytes(files, program::base_stage_file));
    for (std::size_t k : {0u, 100u, 400u}) {
        SCOPED_TRACE(k);
        auto damaged = files;
        synth::file_bytes(damaged, program::base_stage_file)[stage.command_number_offsets.at(k)] =
            3;
        expect_rejected(damaged, utf8(program::base_stage_file));
    }
}

TEST(BadInput, MissingInputsAndFoldersInTheirPlace) {
    const auto files = synth::input_files(synth::input_set({}));
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(utf8(files[i].name));
        auto missing = files;
        missing.erase(missing.begin() + static_cast<std::ptrdiff_t>(i));
        expect_rejected(missing, utf8(files[i].name));
        expect_rejected(missing, utf8(files[i].name), [&](const fs::path& folder) {
            fs::create_directories(folder / fs::path(files[i].name) / "inside");
        });
    }
}

TEST(BadInput, AnOutputThatCannotBeWritten) {
    const auto files = synth::input_files(synth::input_set({}));
    const std::string output = utf8(program::output_file);
    // The output's place is taken by a folder.
    expect_rejected(files, output, [](const fs::path& folder) {
        fs::remove(folder / fs::path(program::output_file));
        fs::create_directories(folder / fs::path(program::output_file) / "inside");
    });
#ifndef _WIN32
    // A folder the program may read but not write.
    expect_rejected(files, output,
                    [](const fs::path& folder) {
                        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec |
                                                    fs::perms::group_read | fs::perms::group_exec |
                                                    fs::perms::others_read |
                                                    fs::perms::others_exec);
                    },
                    {{}, true});
#endif
}

#ifndef _WIN32
// An allocation that fails (here the room for a table of 48 MB, under a limit of the program's
// memory) ends the run with the message that memory ran short, and nothing written.
TEST(BadInput, AnAllocationThatFailsSaysSoAndWritesNothing) {
    TempFolder folder;
    synth::write_inputs(folder.path(), synth::input_set({}));
    write_file(folder.path() / fs::path(program::system_table_file),
               std::vector<std::uint8_t>(std::size_t{48} << 20, ','));
    const auto before = snapshot(folder.path());
#ifdef PALETTE_GEN_SANITIZED
    // The sanitizers reserve more address space than any limit leaves, and end the program
    // themselves when an allocation fails.
    GTEST_SKIP() << "only without the sanitizers (the ci and clang presets)";
#endif
    RunOptions options;
    options.prologue = "ulimit -v 32768";
    const ProcessResult r = run_program(palette_gen(), folder.path(), options);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.err, problem_line(program::msg::out_of_memory()) + "\n");
    EXPECT_EQ(snapshot(folder.path()), before);
}
#endif
