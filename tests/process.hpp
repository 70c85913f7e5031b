// Test support: temporary folders, files, and running the real executable in a folder.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

std::vector<std::uint8_t> read_file(const std::filesystem::path& path);

// Every file and folder below `folder`, by relative path, with the files' bytes.
std::map<std::filesystem::path, std::vector<std::uint8_t>> snapshot(
    const std::filesystem::path& folder);

// UTF-8 text in a plain string, as messages hold it.
std::string utf8(std::u8string_view s);
// The names in `folder`, in UTF-8, sorted.
std::vector<std::string> names_in(const std::filesystem::path& folder);
// `s`, `times` times over.
std::string repeated(std::string_view s, std::size_t times);
void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

struct ProcessResult {
    int exit_code = -1;
    std::string out;     // standard output, as bytes
    std::string err;     // standard error, as bytes
    double seconds = 0;  // wall-clock time
    long peak_kb = -1;   // peak resident memory, where the system reports it
    // Killed after ten minutes: `exit_code` is then -1 and `err` begins by saying so.
    bool timed_out = false;
};

// Where the program's standard output goes.
enum class Output {
    captured,     // a file the result holds
    closed,       // descriptor 1 closed (POSIX)
    full,         // /dev/full: every write fails (POSIX)
    broken_pipe,  // a pipe whose reader has gone away (POSIX)
};

struct RunOptions {
    std::vector<std::string> args;
    // When the tests run as root, run the program as an ordinary user, so that folder
    // permissions apply to it (POSIX only).
    bool unprivileged = false;
    Output out = Output::captured;
    bool close_stdin_and_stderr = false;  // POSIX
    // Variables set in the program's environment (POSIX).
    std::vector<std::pair<std::string, std::string>> environment = {};
    // Shell commands run before the program takes the process, such as "ulimit -f 64" or
    // "trap '' USR1" (POSIX).
    std::string prologue = {};
};

// The folder that holds the running test program (and, beside it, palette-gen).
std::filesystem::path program_folder();

// The program under test, built beside the test programs.
std::filesystem::path palette_gen();

// Runs `program` in `folder`, standard input empty, and collects its output.
ProcessResult run_program(const std::filesystem::path& program, const std::filesystem::path& folder,
                          const RunOptions& options = {});

#ifndef _WIN32
// A program started and not yet waited for, that a test can stop and continue (POSIX only).
class StartedProgram {
  public:
    StartedProgram(const std::filesystem::path& program, const std::filesystem::path& folder,
                   const RunOptions& options = {});
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;
    ~StartedProgram();

    void stop();    // SIGSTOP
    void resume();  // SIGCONT
    void signal(int signal_number);
    ProcessResult wait();

  private:
    struct Capture;
    std::unique_ptr<Capture> capture_;
    int pid_ = -1;
    std::chrono::steady_clock::time_point start_;
};
#endif

}  // namespace testsupport
