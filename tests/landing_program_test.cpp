// The landing on the real program: links in place of the output or the backup, one file under
// both names, a save by another program while a run lands, another run that holds the folder,
// signals, a file size limit, a huge sparse base stage, a folder path longer than the system's
// limit, an identical output that is read-only, and on Windows a kill during the landing.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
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
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#endif

using namespace testsupport;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The folder's names once a run has landed: the inputs, the output and, when there is one, the
// backup, and nothing else.
std::vector<std::string> landed_names(bool with_backup) {
    std::vector<std::string> names;
    for (const program::NamedInput& input : program::named_inputs)
        names.push_back(utf8(input.name));
    names.push_back(utf8(program::output_file));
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

// --check tells what a run would do and changes nothing: no byte, no time of any file, no
// temporary file; it says too when a run could not land.
TEST(LandingProgram, ACheckChangesNoFile) {
    namespace msg = program::msg;
    const program::FileName output{utf8(program::output_file)};
    struct Case {
        const char* what;
        std::optional<Bytes> old;  // the output before the check
        bool folder_read_only;
        int exit_code;
        std::string first_line;
    };
    const program::Language language = program::user_language();
    const auto line = [&](const program::Message& m) { return program::render(m, language); };
    const Case cases[] = {
        {"no output yet", std::nullopt, false, 0, line(msg::check_written(output))},
        {"an output of other bytes", old_output, false, 0, line(msg::check_written(output))},
        {"the same output", expected_output(), false, 0, line(msg::check_unchanged(output))},
        {"no output, a folder that cannot be written", std::nullopt, true, 1,
         problem_line(msg::output_cannot_write(
             output, msg::cause_folder_not_writable(program::Detail{msg::system_error(
                         program::SystemError{static_cast<std::uint32_t>(EACCES)})})))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        synth::write_inputs(folder.path(), synth::input_set({}));
        if (c.old) write_file(folder.path() / output_name, *c.old);
        RunOptions options{{"--check"}};
        if (c.folder_read_only) {
            fs::permissions(
                folder.path(),
                fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                fs::perm_options::remove);
            options.unprivileged = true;
        }
        const auto before = stamps(folder.path());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const ProcessResult r = run_program(palette_gen(), folder.path(), options);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
                  c.first_line.substr(0, c.first_line.find('\n')))
            << r.err;
        EXPECT_TRUE(r.err.ends_with(line(msg::check_only()) + "\n")) << r.err;
        EXPECT_EQ(stamps(folder.path()), before);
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
        EXPECT_TRUE(read_file(folder.path() / output_name) == last ||
                    read_file(folder.path() / backup_name) == last);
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
