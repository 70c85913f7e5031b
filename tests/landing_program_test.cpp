// The landing on the real program: links in place of the output or the backup, one file under
// both names, a save by another program while a run lands, another run that holds the folder,
// signals, a file size limit, a huge sparse base stage, a folder path longer than the system's
// limit, an identical output that is read-only, and on Windows a kill during the landing.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <tuple>

#include "program/file_names.hpp"
#include "program/messages.hpp"
#include "tests/builder.hpp"
#include "tests/process.hpp"
#include "tests/program_lines.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#endif

using namespace testsupport;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The folder's names once a run has landed: the inputs, the output, the record and, when there is
// one, the backup, and nothing else.
std::vector<std::string> landed_names(bool with_backup) {
    std::vector<std::string> names;
    for (const program::NamedInput& input : program::named_inputs)
        names.push_back(utf8(input.name));
    names.push_back(utf8(program::output_file));
    names.push_back(utf8(program::record_file));
    if (with_backup) names.push_back(utf8(program::backup_file));
    std::sort(names.begin(), names.end());
    return names;
}

// The output that the standard input set gives.
const Bytes& expected_output() {
    static const Bytes bytes = [] {
        TempFolder folder;
        synth::write_inputs(folder.path(), synth::input_set({}));
        const ProcessResult r = run_program(palette_gen(), folder.path());
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return read_file(folder.path() / output_name);
    }();
    return bytes;
}

const Bytes old_output = {'o', 'l', 'd'};

}  // namespace

TEST(LandingProgram, OneFileUnderBothNamesIsMendedAndAnIdenticalReadOnlyOutputLeftAlone) {
    TempFolder folder;
    synth::write_inputs(folder.path(), synth::input_set({}));
    // What a kill between two steps can leave: the output and the backup one file.
    write_file(folder.path() / output_name, old_output);
    fs::create_hard_link(folder.path() / output_name, folder.path() / backup_name);
    record_as_landed(folder.path());
    ProcessResult r = run_program(palette_gen(), folder.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read_file(folder.path() / output_name), expected_output());
    EXPECT_EQ(read_file(folder.path() / backup_name), old_output);
    EXPECT_EQ(names_in(folder.path()), landed_names(true));

    // The same output again, now read-only: nothing needs writing.
    const fs::path output = folder.path() / output_name;
#ifdef _WIN32
    ASSERT_TRUE(SetFileAttributesW(output.c_str(), FILE_ATTRIBUTE_READONLY));
#else
    fs::permissions(output, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
#endif
    const auto before = fs::last_write_time(output);
    r = run_program(palette_gen(), folder.path());
#ifdef _WIN32
    SetFileAttributesW(output.c_str(), FILE_ATTRIBUTE_NORMAL);
#endif
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(fs::last_write_time(output), before);
    EXPECT_EQ(read_file(folder.path() / backup_name), old_output);
}

TEST(LandingProgram, WhatStandsInTheWayIsNamedBeforeAnythingIsWritten) {
    namespace msg = program::msg;
    const program::FileName output{utf8(program::output_file)};
    const program::FileName backup{utf8(program::backup_file)};
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        program::Message problem;
    };
    const std::vector<Case> cases = {
        {"a folder in the backup's place",
         [](const fs::path& f) { fs::create_directory(f / backup_name); },
         msg::output_is_folder(backup)},
        {"the output a link to the base stage",
         [](const fs::path& f) {
             fs::create_hard_link(f / fs::path(program::base_stage_file), f / output_name);
         },
         msg::output_same_as_input(output, program::FileName{utf8(program::base_stage_file)})},
#ifndef _WIN32
        {"the output a symbolic link to the backup name",
         [](const fs::path& f) {
             write_file(f / backup_name, old_output);
             fs::create_symlink(backup_name, f / output_name);
         },
         msg::output_is_link(output)},
        {"the backup a symbolic link elsewhere",
         [](const fs::path& f) {
             write_file(f / output_name, old_output);
             write_file(f / "elsewhere", old_output);
             fs::create_symlink("elsewhere", f / backup_name);
         },
         msg::output_is_link(backup)},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        synth::write_inputs(folder.path(), synth::input_set({}));
        c.make(folder.path());
        const auto before = snapshot(folder.path());
        const ProcessResult r = run_program(palette_gen(), folder.path());
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, problem_line(c.problem) + "\n");
        EXPECT_EQ(snapshot(folder.path()), before);
    }
}

#ifndef _WIN32

namespace {

const synth::InputSet& large_set() {
    static const synth::InputSet set = synth::large_input_set(24 << 20);
    return set;
}

bool has_temporary_file(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().ends_with(".palette-gen.tmp")) return true;
    }
    return false;
}

// Waits, at most `limit`, for `done`; false when it did not come.
bool wait_for(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Whether process `pid` is stopped (by a signal or a tracer).
bool stopped(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The state follows the command's name, which is in parentheses and may hold any byte.
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() &&
           (line[close + 2] == 'T' || line[close + 2] == 't');
}

}  // namespace

namespace {

// Every file's bytes and its modification and status change times.
std::map<std::string, std::tuple<Bytes, std::int64_t, std::int64_t>> stamps(
    const fs::path& folder) {
    std::map<std::string, std::tuple<Bytes, std::int64_t, std::int64_t>> all;
    for (const auto& e : fs::directory_iterator(folder)) {
        struct stat s {};
        ::stat(e.path().c_str(), &s);
        const auto ns = [](const struct timespec& t) {
            return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
        };
        all[e.path().filename().string()] = {e.is_regular_file() ? read_file(e.path()) : Bytes{},
                                             ns(s.st_mtim), ns(s.st_ctim)};
    }
    return all;
}

}  // namespace

namespace {

// Sets or clears the immutable or append-only attribute of `path`; false where it cannot be
// (not root, a file system without them).
bool set_attribute(const fs::path& path, int attribute, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | attribute : flags & ~attribute;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}

// The attributes of everything in `folder`, and of the folder itself, cleared.
void clear_attributes(const fs::path& folder) {
    for (const auto& e : fs::directory_iterator(folder))
        set_attribute(e.path(), FS_IMMUTABLE_FL | FS_APPEND_FL, false);
    set_attribute(folder, FS_IMMUTABLE_FL | FS_APPEND_FL, false);
}

}  // namespace

// --check tells what a run would do and changes nothing: no byte, no time of any file, no
// temporary file. Its exit code is the run's in every case, those where a run cannot land
// included: each case is set up twice, checked in one folder and run in the other.
TEST(LandingProgram, ACheckChangesNoFileAndEndsAsARunWould) {
    namespace msg = program::msg;
    const program::FileName output{utf8(program::output_file)};
    const program::Language language = program::user_language();
    const auto line = [&](const program::Message& m) { return program::render(m, language); };
    // A folder or a file that may not be written, as the program words it after what it could
    // not do.
    const auto permission = [](std::uint32_t code) {
        return msg::cause_folder_not_writable(
            program::Detail{msg::system_error(program::SystemError{code})});
    };
    struct Case {
        const char* what;
        std::function<bool(const fs::path&)> set_up;  // false: the system cannot stage it
        bool unprivileged;
        int exit_code;
        std::string first_line;  // of the check
    };
    const auto output_of = [](const Bytes& bytes) {
        return [bytes](const fs::path& f) {
            write_file(f / output_name, bytes);
            record_as_landed(f);
            return true;
        };
    };
    const auto immutable = [&](const Bytes& bytes, const fs::path& name) {
        return [=](const fs::path& f) {
            write_file(f / output_name, bytes);
            write_file(f / backup_name, old_output);
            record_as_landed(f);
            return set_attribute(name.empty() ? f : f / name, FS_IMMUTABLE_FL, true);
        };
    };
    const std::vector<Case> cases = {
        {"no output yet", [](const fs::path&) { return true; }, false, 0,
         line(msg::check_written(output))},
        {"an output of other bytes", output_of(old_output), false, 0,
         line(msg::check_written(output))},
        {"the same output", output_of(expected_output()), false, 0,
         line(msg::check_unchanged(output))},
        {"no output, a folder that cannot be written",
         [](const fs::path& f) {
             fs::permissions(
                 f, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                 fs::perm_options::remove);
             return true;
         },
         true, 1, problem_line(msg::output_cannot_write(output, permission(EACCES)))},
        {"an output that its permissions make read-only",
         [&](const fs::path& f) {
             output_of(old_output)(f);
             fs::permissions(f / output_name, fs::perms::owner_read);
             return true;
         },
         false, 0, line(msg::check_written(output))},
        {"an immutable output", immutable(old_output, output_name), false, 1,
         problem_line(msg::output_cannot_replace(output, permission(EPERM)))},
        {"an immutable backup", immutable(old_output, backup_name), false, 1,
         problem_line(msg::backup_cannot_keep(program::FileName{utf8(program::backup_file)},
                                              permission(EPERM)))},
        {"an immutable folder", immutable(old_output, {}), false, 1,
         problem_line(msg::output_cannot_write(output, permission(EPERM)))},
        {"an append-only folder",
         [&](const fs::path& f) {
             output_of(old_output)(f);
             return set_attribute(f, FS_APPEND_FL, true);
         },
         false, 1, problem_line(msg::output_cannot_replace(output, permission(EPERM)))},
        {"a shared folder (sticky) whose output another user owns",
         [&](const fs::path& f) {
             output_of(old_output)(f);
             fs::permissions(f, fs::perms::all | fs::perms::sticky_bit);
             return true;
         },
         true, 1, problem_line(msg::output_cannot_replace(output, permission(EPERM)))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder checked, run;
        bool staged = true;
        for (const fs::path& f : {checked.path(), run.path()}) {
            synth::write_inputs(f, synth::input_set({}));
            staged = c.set_up(f) && staged;
        }
        if (!staged) {
            clear_attributes(checked.path());
            clear_attributes(run.path());
            std::cout << "[  SKIPPED ] " << c.what << ": the system cannot set it up here\n";
            continue;
        }
        RunOptions options{{"--check"}};
        options.unprivileged = c.unprivileged;
        const auto before = stamps(checked.path());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const ProcessResult check = run_program(palette_gen(), checked.path(), options);
        const auto after = stamps(checked.path());
        RunOptions plain;
        plain.unprivileged = c.unprivileged;
        const auto run_before = snapshot(run.path());
        const ProcessResult landed = run_program(palette_gen(), run.path(), plain);
        clear_attributes(checked.path());
        clear_attributes(run.path());
        EXPECT_EQ(check.exit_code, c.exit_code) << check.err;
        EXPECT_EQ(landed.exit_code, c.exit_code) << landed.err;
        EXPECT_EQ(check.err.substr(0, check.err.find('\n')),
                  c.first_line.substr(0, c.first_line.find('\n')))
            << check.err;
        EXPECT_TRUE(check.err.ends_with(line(msg::check_only()) + "\n")) << check.err;
        EXPECT_TRUE(after == before) << "the check changed a file";
        // A run that could not land changed no file's bytes either.
        if (c.exit_code != 0) {
            EXPECT_TRUE(snapshot(run.path()) == run_before) << landed.err;
        }
    }
}

TEST(LandingProgram, ASaveByAnotherProgramWhileARunLandsIsNeverLost) {
    // The other program saves again and again, as a new file renamed over the output, until the
    // run has ended; its last save is then under the output or the backup name.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempFolder folder;
        synth::write_inputs(folder.path(), large_set());
        write_file(folder.path() / output_name, old_output);
        StartedProgram run(palette_gen(), folder.path());
        std::atomic<bool> ended{false};
        Bytes last;
        std::thread saver([&] {
            for (std::uint32_t n = 0; !ended; ++n) {
                Bytes save = {'s', 'a', 'v', 'e'};
                for (int i = 0; i < 4; ++i) save.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
                write_file(folder.path() / "saving", save);
                fs::rename(folder.path() / "saving", folder.path() / output_name);
                last = save;
            }
        });
        const ProcessResult r = run.wait();
        ended = true;
        saver.join();
        EXPECT_EQ(r.exit_code, 0) << r.err;
        bool kept = false;
        if (fs::exists(folder.path() / kept_name)) {
            for (const auto& e : fs::directory_iterator(folder.path() / kept_name))
                kept = kept || read_file(e.path()) == last;
        }
        EXPECT_TRUE(read_file(folder.path() / output_name) == last ||
                    read_file(folder.path() / backup_name) == last || kept);
        EXPECT_FALSE(has_temporary_file(folder.path()));
    }
}

TEST(LandingProgram, ARunWaitsForAnotherThatHoldsTheFolderThenSaysSoAndGivesUp) {
    TempFolder folder;
    synth::write_inputs(folder.path(), synth::input_set({}));
    // Another run, stopped while it holds the folder's lock.
    const int held = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const std::string waiting = problem_line(program::msg::waiting_for_other_run());

    // Let go of after a few seconds: the run then lands.
    {
        StartedProgram run(palette_gen(), folder.path());
        std::this_thread::sleep_for(std::chrono::seconds(3));
        flock(held, LOCK_UN);
        const ProcessResult r = run.wait();
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, waiting + "\n");
        EXPECT_EQ(read_file(folder.path() / output_name), expected_output());
    }
    // Never let go of: the run gives up after a minute, naming the folder, and changes nothing.
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    fs::remove(folder.path() / output_name);
    const ProcessResult r = run_program(palette_gen(), folder.path());
    ::close(held);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_GE(r.seconds, 59.0);
    EXPECT_LT(r.seconds, 90.0);
    EXPECT_EQ(r.err.substr(0, waiting.size() + 1), waiting + "\n");
    EXPECT_NE(r.err.find(utf8(folder.path().u8string())), std::string::npos) << r.err;
    std::vector<std::string> inputs = landed_names(false);
    std::erase(inputs, utf8(program::output_file));
    EXPECT_EQ(names_in(folder.path()), inputs);
}

TEST(LandingProgram, SignalsThatEndARunLeaveNoTemporaryFile) {
    struct Case {
        int number;
        std::string prologue;  // "trap '' USR1": ignored from the start, as under nohup
        bool ends;
    };
    const Case cases[] = {
        {SIGINT, "", true},       {SIGTERM, "", true},
        {SIGHUP, "", true},       {SIGQUIT, "", true},
        {SIGUSR1, "", true},      {SIGUSR2, "", true},
        {SIGALRM, "", true},      {SIGXCPU, "", true},
        {SIGRTMIN + 1, "", true}, {SIGUSR1, "trap '' USR1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.number)) + (c.ends ? "" : ", ignored at the start"));
        TempFolder folder;
        synth::write_inputs(folder.path(), large_set());
        write_file(folder.path() / output_name, old_output);
        RunOptions options;
        options.prologue = c.prologue.empty() ? ":" : c.prologue;
        StartedProgram run(palette_gen(), folder.path(), options);
        ASSERT_TRUE(
            wait_for([&] { return has_temporary_file(folder.path()); }, std::chrono::seconds(60)))
            << "the run never made its temporary file";
        run.signal(c.number);
        const ProcessResult r = run.wait();
        if (c.ends) {
            EXPECT_EQ(r.exit_code, 128 + c.number) << r.err;
            EXPECT_EQ(read_file(folder.path() / output_name), old_output);
        } else {
            EXPECT_EQ(r.exit_code, 0) << r.err;
        }
        EXPECT_FALSE(has_temporary_file(folder.path()));
    }
}

namespace {

// Options that load tests/fs_faults.cpp into the program, with `faults` set in its environment.
RunOptions with_faults(std::vector<std::pair<std::string, std::string>> faults) {
    RunOptions options;
    options.environment = std::move(faults);
    options.environment.emplace_back("LD_PRELOAD", (program_folder() / "fs_faults.so").string());
    // The sanitizers' runtime then is not the first library loaded.
    options.environment.emplace_back("ASAN_OPTIONS", "verify_asan_link_order=0");
    return options;
}

// Whether the bytes are in a file of the folder or of a folder in it.
bool somewhere(const fs::path& folder, const Bytes& bytes) {
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (e.is_regular_file() && read_file(e.path()) == bytes) return true;
    }
    return false;
}

// The standard input set with one row more in world 1: its output differs.
synth::InputSet changed_set() {
    synth::TableSpec rows;
    rows.rows_per_world[0] += 1;
    return synth::input_set(rows);
}

}  // namespace

// Where the file system cannot lock the folder (some network shares), runs on this machine
// still wait for each other: ten at once each end well, the output replaced once, its backup the
// output it replaced, and nothing left behind.
TEST(LandingProgram, WhereTheFolderCannotBeLockedRunsOnThisMachineStillWaitForEachOther) {
    TempFolder folder;
    synth::write_inputs(folder.path(), changed_set());
    const Bytes old = expected_output();
    write_file(folder.path() / output_name, old);
    record_as_landed(folder.path());
    std::vector<std::unique_ptr<StartedProgram>> runs;
    for (int i = 0; i < 10; ++i)
        runs.push_back(std::make_unique<StartedProgram>(
            palette_gen(), folder.path(), with_faults({{"PALETTE_GEN_NO_FLOCK", "1"}})));
    for (auto& run : runs) {
        const ProcessResult r = run->wait();
        EXPECT_EQ(r.exit_code, 0) << r.err;
    }
    EXPECT_NE(read_file(folder.path() / output_name), old);
    EXPECT_EQ(read_file(folder.path() / backup_name), old);
    EXPECT_EQ(names_in(folder.path()), landed_names(true));
}

// Where the file system has neither links nor an exchange of names (exFAT through FUSE), the
// first output is written, and a later one replaces it with a copy of it as the backup.
TEST(LandingProgram, WithoutLinksOrAnExchangeTheOutputIsWrittenAndReplaced) {
    TempFolder folder;
    synth::write_inputs(folder.path(), synth::input_set({}));
    const RunOptions options =
        with_faults({{"PALETTE_GEN_NO_LINKS", "1"}, {"PALETTE_GEN_NO_RENAMEAT2", "1"}});
    ProcessResult r = run_program(palette_gen(), folder.path(), options);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read_file(folder.path() / output_name), expected_output());
    synth::write_inputs(folder.path(), changed_set());
    r = run_program(palette_gen(), folder.path(), options);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read_file(folder.path() / backup_name), expected_output());
    EXPECT_NE(read_file(folder.path() / output_name), expected_output());
    EXPECT_EQ(names_in(folder.path()), landed_names(true));
}

// A signal at each step of the landing: the run ends as the signal would, every name it made is
// gone, the output being replaced is under the output or the backup name, the older backup is
// somewhere until the new output has landed, and the next run lands.
TEST(LandingProgram, ASignalAtEachStepOfTheLandingLeavesNothingAndLosesNothing) {
    const char* const steps[] = {"linkat:1", "renameat2:1", "renameat2:2", "unlinkat:1",
                                 "unlinkat:2"};
    const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    const Bytes older = {'o', 'l', 'd', 'e', 'r'};
    for (const char* step : steps) {
        for (const int number : signals) {
            SCOPED_TRACE(std::string(strsignal(number)) + " before " + step);
            TempFolder folder;
            synth::write_inputs(folder.path(), changed_set());
            write_file(folder.path() / output_name, expected_output());
            write_file(folder.path() / backup_name, older);
            record_as_landed(folder.path());
            const fs::path mark =
                folder.path().parent_path() / (folder.path().filename().string() + ".paused");
            StartedProgram run(palette_gen(), folder.path(),
                               with_faults({{"PALETTE_GEN_PAUSE_AT", step},
                                            {"PALETTE_GEN_PAUSE_MARK", mark.string()}}));
            ASSERT_TRUE(wait_for([&] { return fs::exists(mark) && fs::file_size(mark) > 0; },
                                 std::chrono::seconds(60)))
                << "the run never reached " << step;
            const pid_t pid = static_cast<pid_t>(std::stol([&] {
                const Bytes b = read_file(mark);
                return std::string(b.begin(), b.end());
            }()));
            // The mark is written just before the program stops itself: signalled sooner, it would
            // take the continue first and then stop for good.
            ASSERT_TRUE(wait_for([&] { return stopped(pid); }, std::chrono::seconds(60)))
                << "the run did not stop at " << step;
            ::kill(pid, number);
            ::kill(pid, SIGCONT);
            const ProcessResult r = run.wait();
            fs::remove(mark);
            EXPECT_EQ(r.exit_code, 128 + number) << r.err;
            EXPECT_FALSE(has_temporary_file(folder.path()));
            const Bytes now = read_file(folder.path() / output_name);
            EXPECT_TRUE(now == expected_output() ||
                        read_file(folder.path() / backup_name) == expected_output());
            if (now == expected_output()) {
                EXPECT_TRUE(somewhere(folder.path(), older));
            }
            const ProcessResult again = run_program(palette_gen(), folder.path());
            EXPECT_EQ(again.exit_code, 0) << again.err;
            EXPECT_EQ(read_file(folder.path() / backup_name), expected_output());
            EXPECT_EQ(names_in(folder.path()), landed_names(true));
        }
    }
}

// A temporary name that cannot be removed at the end of a run is left noted, and the next run
// resolves it: nothing is kept, nothing is lost.
TEST(LandingProgram, ATemporaryNameThatCannotBeRemovedIsTheNextRunsToResolve) {
    TempFolder folder;
    synth::write_inputs(folder.path(), changed_set());
    write_file(folder.path() / output_name, expected_output());
    write_file(folder.path() / backup_name, {'o', 'l', 'd', 'e', 'r'});
    record_as_landed(folder.path());
    ProcessResult r =
        run_program(palette_gen(), folder.path(), with_faults({{"PALETTE_GEN_UNLINK_FAILS", "1"}}));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(has_temporary_file(folder.path()));
    r = run_program(palette_gen(), folder.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(folder.path() / backup_name), expected_output());
    EXPECT_EQ(names_in(folder.path()), landed_names(true));
}

TEST(LandingProgram, AFileSizeLimitIsAProblemToReportNotADeath) {
    TempFolder folder;
    synth::write_inputs(folder.path(), synth::input_set({}));
    write_file(folder.path() / output_name, old_output);
    RunOptions options;
    options.prologue = "ulimit -f 64";  // far below the output's size
    const ProcessResult r = run_program(palette_gen(), folder.path(), options);
    EXPECT_EQ(r.exit_code, 1);
    namespace msg = program::msg;
    const program::Message problem = msg::output_cannot_write(
        program::FileName{utf8(program::output_file)},
        msg::cause_too_big(program::Detail{
            msg::system_error(program::SystemError{static_cast<std::uint32_t>(EFBIG)})}));
    EXPECT_EQ(r.err, problem_line(problem) + "\n");
    EXPECT_EQ(read_file(folder.path() / output_name), old_output);
    EXPECT_FALSE(has_temporary_file(folder.path()));
}

TEST(LandingProgram, AHugeSparseBaseStageIsRefusedAtOnce) {
    for (const bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "all of it sparse" : "a stage, then a sparse tail");
        TempFolder folder;
        synth::write_inputs(folder.path(), synth::input_set({}));
        const fs::path base = folder.path() / fs::path(program::base_stage_file);
        if (whole) fs::resize_file(base, 0);
        fs::resize_file(base, std::uintmax_t{8} << 30);
        const ProcessResult r = run_program(palette_gen(), folder.path());
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_LT(r.seconds, 1.0);
        EXPECT_FALSE(fs::exists(folder.path() / output_name));
    }
}

TEST(LandingProgram, AFolderPathLongerThanTheSystemsLimitWorks) {
    // Made one folder at a time below a folder of the test's own, so that no call needs the whole
    // path.
    TempFolder top;
    const std::string part(200, 'd');
    std::string relative;
    int at = ::open(top.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(at, 0);
    while (relative.size() <= PATH_MAX) {
        ASSERT_EQ(::mkdirat(at, part.c_str(), 0777), 0);
        const int next = ::openat(at, part.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(at);
        ASSERT_GE(next, 0);
        at = next;
        relative += (relative.empty() ? "" : "/") + part;
    }
    for (const synth::NamedFile& f : synth::input_files(synth::input_set({}))) {
        const int fd = ::openat(at, utf8(f.name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, f.bytes.data(), f.bytes.size()),
                  static_cast<ssize_t>(f.bytes.size()));
        ::close(fd);
    }
    const ProcessResult r = run_program(palette_gen(), top.path(), {{relative}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    struct stat s {};
    EXPECT_EQ(::fstatat(at, utf8(program::output_file).c_str(), &s, 0), 0);
    EXPECT_EQ(static_cast<std::size_t>(s.st_size), expected_output().size());
    ::close(at);
}

#else

// A backup that another program holds open is named as the file in the way, not the output.
TEST(LandingProgram, ABackupHeldByAnotherProgramIsNamed) {
    TempFolder folder;
    synth::write_inputs(folder.path(), synth::input_set({}));
    write_file(folder.path() / output_name, old_output);
    write_file(folder.path() / backup_name, old_output);
    const fs::path backup = folder.path() / backup_name;
    const HANDLE held = CreateFileW(backup.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const ProcessResult r = run_program(palette_gen(), folder.path());
    CloseHandle(held);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(
        r.err,
        problem_line(program::msg::output_in_use(program::FileName{utf8(program::backup_file)})) +
            "\n");
    EXPECT_EQ(read_file(folder.path() / output_name), old_output);
    EXPECT_EQ(read_file(backup), old_output);
}

// The output open in another program (the stage editor showing it), in each way of sharing it:
// the run names the output as in use, changes nothing and leaves nothing; --check ends as the run
// does, but for a holder that shares everything, which it cannot see.
TEST(LandingProgram, AnOutputHeldByAnotherProgramIsNamedAndNothingChanges) {
    struct Case {
        const char* what;
        DWORD sharing;
        int check_exit_code;
    };
    const Case cases[] = {
        {"sharing nothing", 0, 1},
        {"sharing reading", FILE_SHARE_READ, 1},
        {"sharing reading and writing", FILE_SHARE_READ | FILE_SHARE_WRITE, 1},
        {"sharing reading, writing and deleting",
         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0},
    };
    const std::string in_use =
        problem_line(program::msg::output_in_use(program::FileName{utf8(program::output_file)})) +
        "\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        synth::write_inputs(folder.path(), synth::input_set({}));
        write_file(folder.path() / output_name, old_output);
        write_file(folder.path() / backup_name, {'o', 'l', 'd', 'e', 'r'});
        record_as_landed(folder.path());
        const auto before = snapshot(folder.path());
        const fs::path output = folder.path() / output_name;
        const HANDLE held = CreateFileW(output.c_str(), GENERIC_READ, c.sharing, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        const ProcessResult check = run_program(palette_gen(), folder.path(), {{"--check"}});
        const ProcessResult r = run_program(palette_gen(), folder.path());
        CloseHandle(held);
        EXPECT_EQ(check.exit_code, c.check_exit_code) << check.err;
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, in_use);
        EXPECT_EQ(snapshot(folder.path()), before);
    }
}

TEST(LandingProgram, AKillDuringTheLandingNeverLeavesTheOutputNameEmpty) {
    TempFolder folder;
    synth::write_inputs(folder.path(), synth::large_input_set(24 << 20));
    const ProcessResult first = run_program(palette_gen(), folder.path());
    ASSERT_EQ(first.exit_code, 0) << first.err;
    const Bytes landed = read_file(folder.path() / output_name);
    // Each run replaces an output that differs in its last byte, and is killed at a moment
    // spread over its length.
    for (int k = 1; k <= 12; ++k) {
        SCOPED_TRACE("killed at " + std::to_string(k) + "/12 of a run");
        Bytes spoilt = landed;
        spoilt.back() ^= 1;
        write_file(folder.path() / output_name, spoilt);
        record_as_landed(folder.path());
        std::wstring command = L"\"" + palette_gen().wstring() + L"\"";
        // Without a console, and its standard streams on the null device, so that nothing of
        // the test's own outlives it (a console host of a killed program can).
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        const HANDLE null =
            CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = startup.hStdOutput = startup.hStdError = null;
        PROCESS_INFORMATION process{};
        const BOOL started =
            CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS,
                           nullptr, folder.path().c_str(), &startup, &process);
        CloseHandle(null);
        ASSERT_TRUE(started);
        Sleep(static_cast<DWORD>(first.seconds * 1000 * k / 12));
        TerminateProcess(process.hProcess, 9);
        WaitForSingleObject(process.hProcess, 30000);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        ASSERT_TRUE(fs::exists(folder.path() / output_name));
        const Bytes now = read_file(folder.path() / output_name);
        EXPECT_TRUE(now == landed || now == spoilt);
    }
    const ProcessResult last = run_program(palette_gen(), folder.path());
    EXPECT_EQ(last.exit_code, 0) << last.err;
    EXPECT_EQ(read_file(folder.path() / output_name), landed);
    EXPECT_EQ(names_in(folder.path()), landed_names(true));
}

#endif
