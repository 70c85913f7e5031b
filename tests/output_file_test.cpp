#include "program/output_file.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "program/landing.hpp"
#include "tests/process.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

using namespace program;
using testsupport::read_file;
using testsupport::snapshot;
using testsupport::TempFolder;
using testsupport::write_file;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

const fs::path output = "out.stg";
const fs::path backup = "out (before).stg";

Bytes pattern(std::size_t n, std::uint8_t seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 13);
    return b;
}

// Hands `bytes` to the sink in pieces of `piece` bytes.
std::function<void(const formats::ByteSink&)> in_pieces(const Bytes& bytes, std::size_t piece) {
    return [&bytes, piece](const formats::ByteSink& sink) {
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            sink(std::span(bytes).subspan(at, std::min(piece, bytes.size() - at)));
    };
}

OutputOutcome write_output(const fs::path& folder, const fs::path& out, const fs::path& kept,
                           const std::function<void(const formats::ByteSink&)>& produce,
                           const std::function<void()>& before_commit) {
    platform::ErrorCode error = 0;
    const platform::Folder opened = platform::Folder::open(folder, error);
    EXPECT_EQ(error, 0u);
    return program::write_output(opened, LandingPlan{out, kept, {}}, produce, before_commit);
}

OutputOutcome write(const fs::path& folder, const Bytes& bytes, std::size_t piece = 1000) {
    return write_output(folder, output, backup, in_pieces(bytes, piece), [] {});
}

}  // namespace

TEST(OutputFile, WritesReplacesKeepsTheBackupAndLeavesAnIdenticalOutputAlone) {
    TempFolder folder;
    const Bytes first = pattern(300'000, 1), second = pattern(300'000, 2);
    Bytes longer = first;
    longer.push_back(7);
    const Bytes shorter(first.begin(), first.end() - 1);

    EXPECT_EQ(write(folder.path(), first), OutputOutcome::written);
    EXPECT_EQ(read_file(folder.path() / output), first);
    EXPECT_EQ(snapshot(folder.path()).size(), 1u);

    const auto time_before = fs::last_write_time(folder.path() / output);
    EXPECT_EQ(write(folder.path(), first, 4096), OutputOutcome::unchanged);
    EXPECT_EQ(fs::last_write_time(folder.path() / output), time_before);
    EXPECT_EQ(snapshot(folder.path()).size(), 1u);

    struct Step {
        const Bytes& bytes;
        const Bytes& kept;  // the output before the step, now the backup
    };
    const Step steps[] = {{second, first}, {longer, second}, {first, longer}, {shorter, first}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.bytes.size());
        EXPECT_EQ(write(folder.path(), s.bytes, 777), OutputOutcome::replaced_with_backup);
        EXPECT_EQ(read_file(folder.path() / output), s.bytes);
        EXPECT_EQ(read_file(folder.path() / backup), s.kept);
        EXPECT_EQ(snapshot(folder.path()).size(), 2u);
    }
    // The same output again leaves the backup as it was.
    EXPECT_EQ(write(folder.path(), shorter), OutputOutcome::unchanged);
    EXPECT_EQ(read_file(folder.path() / backup), first);
}

TEST(OutputFile, AFailureBeforeTheCommitChangesNothing) {
    TempFolder folder;
    write_file(folder.path() / output, {'o', 'l', 'd'});
    write_file(folder.path() / backup, {'b'});
    const auto before = snapshot(folder.path());
    struct Stop {};
    const Bytes bytes = pattern(50'000, 3);
    EXPECT_THROW(write_output(
                     folder.path(), output, backup,
                     [&](const formats::ByteSink& sink) {
                         in_pieces(bytes, 999)(sink);
                         throw Stop{};
                     },
                     [] {}),
                 Stop);
    EXPECT_EQ(snapshot(folder.path()), before);
    EXPECT_THROW(
        write_output(folder.path(), output, backup, in_pieces(bytes, 999), [] { throw Stop{}; }),
        Stop);
    EXPECT_EQ(snapshot(folder.path()), before);
}

TEST(OutputFile, AFolderInTheOutputsPlaceIsReportedAsSuch) {
    TempFolder folder;
    fs::create_directories(folder.path() / output / "inside");
    try {
        write(folder.path(), pattern(10, 1));
        FAIL() << "written";
    } catch (const OutputError& e) {
        EXPECT_EQ(e.fault().kind, OutputFault::Kind::is_folder);
    }
    EXPECT_TRUE(fs::is_directory(folder.path() / output / "inside"));
}

TEST(OutputFile, RemovesLeftoversThatNoRunHoldsAndKeepsHeldOnes) {
    TempFolder folder;
    const fs::path stale = folder.path() / "out.stg.123-4-5.palette-gen.tmp";
    const fs::path held = folder.path() / "out.stg.678-9-0.palette-gen.tmp";
    const fs::path unrelated = folder.path() / "other.stg.1-2-3.palette-gen.tmp";
    for (const auto& p : {stale, held, unrelated}) write_file(p, {1});
        // A live run holds its temporary file as palette-gen does.
#ifdef _WIN32
    const HANDLE holder = CreateFileW(held.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
#else
    const int holder = ::open(held.c_str(), O_WRONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
#endif
    EXPECT_EQ(write(folder.path(), pattern(100, 1)), OutputOutcome::written);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(held));
    EXPECT_TRUE(fs::exists(unrelated));
#ifdef _WIN32
    CloseHandle(holder);
#else
    ::close(holder);
#endif
}

TEST(OutputFile, RunsAtOnceEachLandOneCompleteOutput) {
    // Both runs write their files at the same time; whichever commits last leaves its output,
    // and the backup holds a complete earlier one.
    TempFolder folder;
    const Bytes old = pattern(200'000, 9);
    write_file(folder.path() / output, old);
    const Bytes a = pattern(400'000, 1), b = pattern(300'000, 2);
    std::atomic<int> halfway{0};
    auto run = [&](const Bytes& bytes) {
        return write_output(
            folder.path(), output, backup,
            [&](const formats::ByteSink& sink) {
                const std::size_t half = bytes.size() / 2;
                sink(std::span(bytes).first(half));
                ++halfway;
                while (halfway.load() < 2) std::this_thread::yield();
                sink(std::span(bytes).subspan(half));
            },
            [] {});
    };
    OutputOutcome outcome_a{}, outcome_b{};
    std::thread ta([&] { outcome_a = run(a); });
    std::thread tb([&] { outcome_b = run(b); });
    ta.join();
    tb.join();
    EXPECT_EQ(outcome_a, OutputOutcome::replaced_with_backup);
    EXPECT_EQ(outcome_b, OutputOutcome::replaced_with_backup);
    const Bytes landed = read_file(folder.path() / output);
    const Bytes kept = read_file(folder.path() / backup);
    EXPECT_TRUE((landed == a && kept == b) || (landed == b && kept == a));
    EXPECT_EQ(snapshot(folder.path()).size(), 2u);
}
