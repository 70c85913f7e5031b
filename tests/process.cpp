#include "tests/process.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace testsupport {

// The clock value keeps separate runs apart, and the counter keeps apart folders made within one
// tick of the same process. The counter is atomic, so threads can make folders at the same time.
TempFolder::TempFolder() {
    static std::atomic<int> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    path_ = std::filesystem::temp_directory_path() /
            ("palette-gen-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
}

// A test may have taken away rights on its folder, and without the owner's rights remove_all could
// not empty it, so they are given back first. Failures of both calls go into `ignored`, since a
// destructor must not throw.
TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw std::runtime_error("cannot open " + path.string());
    // In one read: a test may read outputs of many megabytes.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return bytes;
}

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::filesystem::path palette_gen() {
#ifdef _WIN32
    return program_folder() / "palette-gen.exe";
#else
    return program_folder() / "palette-gen";
#endif
}

// The keys are relative to the folder, so snapshots taken before and after a run, or of two trees,
// can be compared directly. Subfolders are entered with no bytes, so a new empty one shows too.
std::map<std::filesystem::path, std::vector<std::uint8_t>> snapshot(
    const std::filesystem::path& folder) {
    std::map<std::filesystem::path, std::vector<std::uint8_t>> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        files[entry.path().lexically_relative(folder)] =
            entry.is_regular_file() ? read_file(entry.path()) : std::vector<std::uint8_t>{};
    }
    return files;
}

std::string utf8(std::u8string_view s) { return std::string(s.begin(), s.end()); }

std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(utf8(e.path().filename().u8string()));
    std::sort(names.begin(), names.end());
    return names;
}

std::string repeated(std::string_view s, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += s;
    return out;
}

static std::string read_text(const std::filesystem::path& path) {
    const auto bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

namespace {
// Where a run's standard output and standard error are captured.
struct Capture {
    // Declared first because the two paths below are built from it, and members are initialised in
    // the order of declaration.
    TempFolder folder;
    std::filesystem::path out = folder.path() / "out";
    std::filesystem::path err = folder.path() / "err";

    // What the program wrote to its standard streams, and the time since `start`.
    void collect(ProcessResult& result, std::chrono::steady_clock::time_point start) const {
        result.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Standard output may have gone elsewhere, for example when it was closed on purpose; then
        // no file exists and the result's text stays as it was.
        if (std::filesystem::exists(out)) result.out = read_text(out);
        if (std::filesystem::exists(err)) result.err = read_text(err);
    }
};

// No run of the program takes this long; one that does is stuck, and is killed.
constexpr std::chrono::seconds run_limit{600};

// What a killed run's result says, before what it wrote to standard error.
void say_killed(ProcessResult& result) {
    result.exit_code = -1;
    result.err = "the program did not end within " + std::to_string(run_limit.count()) +
                 " s and was killed\n" + result.err;
}
}  // namespace

#ifdef _WIN32

std::filesystem::path program_folder() {
    std::wstring buffer(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    buffer.resize(n);
    return std::filesystem::path(buffer).parent_path();
}

// Starts the program in `folder` with its standard streams on the capture files and waits for it.
static void run_captured(const std::filesystem::path& program, const std::filesystem::path& folder,
                         const RunOptions& options, const Capture& capture, ProcessResult& result) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    auto open = [&](const std::filesystem::path& p, DWORD access, DWORD creation) {
        return CreateFileW(p.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           creation, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE out = open(capture.out, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE err = open(capture.err, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE in = open(L"NUL", GENERIC_READ, OPEN_EXISTING);
    std::wstring command = L"\"" + program.wstring() + L"\"";
    // The arguments are UTF-8; a path made from a plain string would take them as bytes of the
    // C locale, one character each.
    for (const std::string& a : options.args)
        command +=
            L" \"" + std::filesystem::path(std::u8string(a.begin(), a.end())).wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    // Under an emulator, starting a process now and then fails for a moment: try a few times.
    BOOL started = FALSE;
    DWORD error = 0;
    for (int attempt = 0; attempt < 10 && !started; ++attempt) {
        if (attempt > 0) Sleep(200);
        started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                 nullptr, folder.c_str(), &startup, &process);
        if (!started) error = GetLastError();
    }
    if (started) {
        const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(run_limit);
        const bool ended = WaitForSingleObject(process.hProcess,
                                               static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0;
        if (!ended) {
            TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, 5'000);  // a terminated process ends at once
        }
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        result.exit_code = static_cast<int>(code);
        result.timed_out = !ended;
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(out);
    CloseHandle(err);
    CloseHandle(in);
    if (!started) {
        throw std::runtime_error("cannot start " + program.string() + " (error " +
                                 std::to_string(error) + ")");
    }
}

#else

std::filesystem::path program_folder() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

// Starts `argv` in `folder` with its standard streams as the options say; returns its ID.
// posix_spawn, not fork: forking a sanitized test process copies its huge mappings.
static pid_t spawn(std::vector<std::string> owned, const std::filesystem::path& folder,
                   const RunOptions& options, const Capture& capture) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.close_stdin_and_stderr) {
        posix_spawn_file_actions_addclose(&actions, 0);
        posix_spawn_file_actions_addclose(&actions, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, capture.err.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0666);
    }
    int pipe_ends[2] = {-1, -1};
    switch (options.out) {
        case Output::captured:
            posix_spawn_file_actions_addopen(&actions, 1, capture.out.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0666);
            break;
        case Output::closed:
            posix_spawn_file_actions_addclose(&actions, 1);
            break;
        case Output::full:
            // The device opens normally, then fails each write as if the disk were full.
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
            break;
        case Output::broken_pipe:
            if (pipe(pipe_ends) != 0) throw std::runtime_error("cannot make a pipe");
            // The child runs the actions in the order they are added: the write end becomes its
            // standard output, then both original descriptors are closed. Closing first would
            // leave nothing to duplicate.
            posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
            posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
            posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
            // The reader goes away before the program writes a byte.
            close(pipe_ends[0]);
            break;
    }
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    if (!options.prologue.empty()) {
        // The program becomes $0 and its arguments "$@": {P, a} turns into {/bin/sh, -c, script,
        // P, a}. exec replaces the shell under the same process ID, so signals and the exit status
        // belong to the program.
        owned.insert(owned.begin(), {"/bin/sh", "-c", options.prologue + "; exec \"$0\" \"$@\""});
    }
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    for (const auto& variable : options.environment) {
        // The "=" keeps a name such as PATH from also matching PATH_X. The inherited entry is
        // removed before the new one is added, so the name does not appear twice.
        const std::string prefix = variable.first + "=";
        std::erase_if(environment, [&](const std::string& v) { return v.starts_with(prefix); });
        environment.push_back(prefix + variable.second);
    }
    // The pointers refer to the strings' own memory, so `owned` and `environment` must not change
    // from here until the program is started.
    std::vector<char*> argv, envp;
    for (std::string& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (pipe_ends[1] >= 0) close(pipe_ends[1]);
    if (spawned != 0) throw std::runtime_error("cannot start " + owned.front());
    return pid;
}

// Follows the shell's convention for a program ended by a signal: SIGKILL, number 9, gives 137.
static int exit_code_of(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Waits for `pid` to end, at most run_limit; a process still there then is killed. False when it
// was killed.
static bool wait_bounded(pid_t pid, int& status) {
    const auto deadline = std::chrono::steady_clock::now() + run_limit;
    while (std::chrono::steady_clock::now() < deadline) {
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid || (ended < 0 && errno != EINTR)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(pid, SIGKILL);  // a stopped process ends too
    waitpid(pid, &status, 0);
    return false;
}

// Starts the program in `folder` with its standard streams on the capture files and waits for it.
static void run_captured(const std::filesystem::path& program, const std::filesystem::path& folder,
                         const RunOptions& options, const Capture& capture, ProcessResult& result) {
    const bool drop = options.unprivileged && geteuid() == 0;
    if (drop) {
        // The ordinary user must be able to write its output capture.
        std::filesystem::permissions(capture.folder.path(), std::filesystem::perms::all);
    }
    // The program runs under `measure`, a small process of its own, so that its peak memory is
    // its own and not the test process's.
    const auto report_path = capture.folder.path() / "peak";
    std::vector<std::string> owned = {(program_folder() / "measure").string(),
                                      report_path.string()};
    std::filesystem::path run = program;
    if (drop) {
        // The ordinary user may not reach the build folder: run a copy from the capture folder.
        run = capture.folder.path() / program.filename();
        std::filesystem::copy_file(program, run);
        owned.push_back("--unprivileged");
    }
    owned.push_back(run.string());
    owned.insert(owned.end(), options.args.begin(), options.args.end());
    const pid_t pid = spawn(std::move(owned), folder, options, capture);
    int status = 0;
    result.timed_out = !wait_bounded(pid, status);
    result.exit_code = exit_code_of(status);
    if (std::filesystem::exists(report_path)) result.peak_kb = std::stol(read_text(report_path));
}

struct StartedProgram::Capture : testsupport::Capture {};

StartedProgram::StartedProgram(const std::filesystem::path& program,
                               const std::filesystem::path& folder, const RunOptions& options)
    : capture_(std::make_unique<Capture>()), start_(std::chrono::steady_clock::now()) {
    std::vector<std::string> owned = {program.string()};
    owned.insert(owned.end(), options.args.begin(), options.args.end());
    pid_ = spawn(std::move(owned), folder, options, *capture_);
}

// A positive pid_ means that wait() has not finished the run. SIGKILL ends even a stopped program,
// and waitpid then clears its entry from the process table.
StartedProgram::~StartedProgram() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

// Call these three before wait(): afterwards pid_ is -1, and kill with -1 addresses every process
// the caller may signal.
void StartedProgram::stop() { kill(pid_, SIGSTOP); }
void StartedProgram::signal(int signal_number) { kill(pid_, signal_number); }
void StartedProgram::resume() { kill(pid_, SIGCONT); }

ProcessResult StartedProgram::wait() {
    int status = 0;
    ProcessResult result;
    result.timed_out = !wait_bounded(pid_, status);
    pid_ = -1;
    result.exit_code = exit_code_of(status);
    capture_->collect(result, start_);
    if (result.timed_out) say_killed(result);
    return result;
}

#endif

ProcessResult run_program(const std::filesystem::path& program, const std::filesystem::path& folder,
                          const RunOptions& options) {
    const auto start = std::chrono::steady_clock::now();
    const Capture capture;
    ProcessResult result;
    run_captured(program, folder, options, capture, result);
    capture.collect(result, start);
    if (result.timed_out) say_killed(result);
    return result;
}

}  // namespace testsupport
