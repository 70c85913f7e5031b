// The landing against a stand-in for the system that fails, or stops the run dead, at any one of
// its calls, or lets another program save the output there; every ending is held against the
// promise, and a second run then lands as if nothing had happened.
#include "program/landing.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "tests/process.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

using namespace program;
using testsupport::names_in;
using testsupport::read_file;
using testsupport::TempFolder;
using testsupport::write_file;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

const fs::path output = "out.stg";
const fs::path backup = "out (before).stg";

#ifdef _WIN32
constexpr platform::ErrorCode failure = ERROR_GEN_FAILURE;
constexpr platform::ErrorCode no_exchange = ERROR_NOT_SUPPORTED;
#else
constexpr platform::ErrorCode failure = EIO;
constexpr platform::ErrorCode no_exchange = EINVAL;
#endif

enum class Mode { fail, kill, save };

// The system's folder, but call `at` fails, kills the run, or is preceded by another program's
// save of the output; `exchange_works` false makes it a system that cannot exchange names.
class StepFolder {
  public:
    StepFolder(const platform::Folder& folder, const fs::path& path, std::size_t at, Mode mode,
               bool exchange_works)
        : real_(folder), path_(path), at_(at), mode_(mode), exchange_works_(exchange_works) {}

    std::size_t calls() const { return calls_; }
    bool saved() const { return saved_; }
    // Whether the call that failed only removed a name that is left behind (a next run removes
    // it).
    bool failed_removal() const { return failed_removal_; }

    platform::Entry entry(const fs::path& name) {
        if (step()) return {platform::Entry::Kind::unknown, false, {}, failure};
        return real_.entry(name);
    }
    platform::File open_for_reading(const fs::path& name, platform::ErrorCode& e) {
        if (step()) return fail_open(e);
        return real_.open_for_reading(name, e);
    }
    platform::File create_temporary(const fs::path& name, platform::ErrorCode& e) {
        if (step()) return fail_open(e);
        return real_.create_temporary(name, e);
    }
    void forget_temporary() { real_.forget_temporary(); }
    platform::ErrorCode write(platform::File& file, std::span<const std::uint8_t> bytes) {
        if (step()) return failure;
        return real_.write(file, bytes);
    }
    platform::ErrorCode read_at(const platform::File& file, std::uint64_t at,
                                std::span<std::uint8_t> bytes) {
        if (step()) return failure;
        return real_.read_at(file, at, bytes);
    }
    platform::ErrorCode append(platform::File& file, const platform::File& from,
                               std::uint64_t length) {
        if (step()) return failure;
        return real_.append(file, from, length);
    }
    platform::ErrorCode can_add_files() {
        if (step()) return failure;
        return real_.can_add_files();
    }
    // A process that dies closes its files all the same.
    platform::ErrorCode close(platform::File& file) {
        if (dead_) return real_.close(file);
        if (step()) {
            (void)real_.close(file);
            return failure;
        }
        return real_.close(file);
    }
    platform::FileIdentity identity(const platform::File& file) {
        if (step()) return {};
        return real_.identity(file);
    }
    void remove_unheld(const std::function<bool(const fs::path&)>& is_leftover) {
        if (!step()) real_.remove_unheld(is_leftover);
    }
    platform::ErrorCode link(const platform::File& file, const fs::path& name, const fs::path& to) {
        if (step()) return failure;
        return real_.link(file, name, to);
    }
    platform::ErrorCode copy(const platform::File& file, const fs::path& to) {
        if (step()) return failure;
        return real_.copy(file, to);
    }
    platform::ErrorCode rename(const fs::path& from, const fs::path& to) {
        if (step()) return failure;
        return real_.rename(from, to);
    }
    platform::ErrorCode rename_no_replace(const fs::path& from, const fs::path& to) {
        if (step()) return failure;
        return real_.rename_no_replace(from, to);
    }
    platform::ErrorCode exchange(const fs::path& a, const fs::path& b) {
        if (step()) return failure;
        return exchange_works_ ? real_.exchange(a, b) : no_exchange;
    }
    platform::ErrorCode remove(const fs::path& name) {
        if (step()) {
            failed_removal_ = !dead_;
            return failure;
        }
        return real_.remove(name);
    }
    bool same_contents(const fs::path& a, const fs::path& b) {
        if (step()) return false;
        return real_.same_contents(a, b);
    }
    bool held_by_another_program(const fs::path& name) {
        if (step()) return false;
        return real_.held_by_another_program(name);
    }
    std::optional<platform::FolderLock> lock(std::chrono::milliseconds notice,
                                             std::chrono::milliseconds limit,
                                             const std::function<void()>& on_wait) {
        if (step()) return std::nullopt;
        return real_.lock(notice, limit, on_wait);
    }

    // The bytes another program saves.
    static const Bytes& save() {
        static const Bytes bytes(3000, 's');
        return bytes;
    }

  private:
    // Counts a call; true when it is to fail. A dead run's calls do nothing.
    bool step() {
        if (dead_) return true;
        if (++calls_ != at_) return false;
        switch (mode_) {
            case Mode::fail:
                return true;
            case Mode::kill:
                // Dead from here on: whatever the run still tries fails and reaches nothing.
                dead_ = true;
                return true;
            case Mode::save: {
                // As programs save: a new file, renamed over the old. Windows refuses it while
                // the run holds the old one open.
                write_file(path_ / "saving.tmp", save());
                std::error_code refused;
                fs::rename(path_ / "saving.tmp", path_ / output, refused);
                saved_ = !refused;
                if (refused) fs::remove(path_ / "saving.tmp");
                return false;
            }
        }
        return false;
    }
    platform::File fail_open(platform::ErrorCode& e) {
        e = failure;
        return {};
    }

    SystemFolder real_;
    fs::path path_;
    std::size_t at_;
    Mode mode_;
    bool exchange_works_;
    std::size_t calls_ = 0;
    bool dead_ = false;
    bool saved_ = false;
    bool failed_removal_ = false;
};

Bytes pattern(std::size_t n, std::uint8_t seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7);
    return b;
}

const Bytes& new_bytes() {
    static const Bytes b = pattern(5000, 1);
    return b;
}

LandingPlan plan() {
    LandingPlan p{output, backup, {}};
    p.retries = 0;
    p.limit = std::chrono::milliseconds(2000);
    return p;
}

// The new output in three pieces, so that a write can fail half-way.
void produce(const formats::ByteSink& sink) {
    const std::span<const std::uint8_t> all = new_bytes();
    sink(all.first(1000));
    sink(all.subspan(1000, 3000));
    sink(all.subspan(4000));
}

std::optional<Bytes> read_if_there(const fs::path& path) {
    if (!fs::exists(path)) return std::nullopt;
    return read_file(path);
}

struct Start {
    const char* what;
    std::optional<Bytes> old;     // the output before the run
    std::optional<Bytes> before;  // the backup before the run
    bool one_file = false;        // the output and the backup one file (a kill can leave it)
};

// The new output's first `n` bytes, then `tail`.
Bytes new_start(std::size_t n, const Bytes& tail) {
    Bytes b(new_bytes().begin(), new_bytes().begin() + static_cast<std::ptrdiff_t>(n));
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

const Start starts[] = {
    {"no output yet", std::nullopt, std::nullopt},
    // Nothing is written while the bytes are equal; then the equal part is copied.
    {"an output that begins as the new one", new_start(2500, pattern(1500, 9)), pattern(2000, 3)},
    {"an output that the new one is the start of", new_start(5000, pattern(700, 9)),
     pattern(2000, 3)},
    {"an output, no backup", pattern(4000, 2), std::nullopt},
    {"an output and a backup", pattern(4000, 2), pattern(2000, 3)},
    {"an output identical to the new one", new_bytes(), pattern(2000, 3)},
    {"the output and the backup one file", pattern(4000, 2), std::nullopt, true},
};

void set_up(const fs::path& folder, const Start& s) {
    if (s.old) write_file(folder / output, *s.old);
    if (s.before) write_file(folder / backup, *s.before);
    if (s.one_file) fs::create_hard_link(folder / output, folder / backup);
}

// How many calls an undisturbed landing makes.
std::size_t calls_of(const Start& s, bool exchange_works) {
    TempFolder folder;
    set_up(folder.path(), s);
    platform::ErrorCode error = 0;
    const platform::Folder opened = platform::Folder::open(folder.path(), error);
    StepFolder fs(opened, folder.path(), 0, Mode::fail, exchange_works);
    land(fs, plan(), produce, [] {});
    return fs.calls();
}

// Lands again on the real system: the new output and its backup, and nothing else.
void expect_a_clean_second_run(const fs::path& folder, const Start& s) {
    platform::ErrorCode error = 0;
    const platform::Folder opened = platform::Folder::open(folder, error);
    ASSERT_EQ(error, 0u);
    SystemFolder fs(opened);
    land(fs, plan(), produce, [] {});
    EXPECT_EQ(read_if_there(folder / output), new_bytes());
    const bool differed = s.old && *s.old != new_bytes();
    if (differed) {
        EXPECT_EQ(read_if_there(folder / backup), s.old);
    } else {
        EXPECT_EQ(read_if_there(folder / backup), s.before);
    }
    const std::vector<std::string> expected =
        fs::exists(folder / backup) ? std::vector<std::string>{backup.string(), output.string()}
                                    : std::vector<std::string>{output.string()};
    EXPECT_EQ(names_in(folder), expected);
}

}  // namespace

TEST(Landing, AFailureOrAKillAtAnyCallKeepsTheOutputWholeAndTheOldOneKept) {
#ifdef _WIN32
    const bool exchanges[] = {false};
#else
    const bool exchanges[] = {true, false};
#endif
    for (const bool exchange_works : exchanges) {
        for (const Start& s : starts) {
            const std::size_t calls = calls_of(s, exchange_works);
            ASSERT_GT(calls, 5u);
            for (const Mode mode : {Mode::fail, Mode::kill}) {
                for (std::size_t at = 1; at <= calls; ++at) {
                    SCOPED_TRACE(std::string(s.what) + (exchange_works ? "" : ", no exchange") +
                                 (mode == Mode::fail ? ", failing" : ", killed") + " at call " +
                                 std::to_string(at) + " of " + std::to_string(calls));
                    TempFolder folder;
                    set_up(folder.path(), s);
                    platform::ErrorCode error = 0;
                    const platform::Folder opened = platform::Folder::open(folder.path(), error);
                    StepFolder fs(opened, folder.path(), at, mode, exchange_works);
                    std::optional<OutputFault> fault;
                    try {
                        land(fs, plan(), produce, [] {});
                    } catch (const OutputError& e) {
                        fault = e.fault();
                    }
                    const auto now = read_if_there(folder.path() / output);
                    const auto kept = read_if_there(folder.path() / backup);
                    // A complete output under the output name, or none where there was none.
                    if (s.old) {
                        ASSERT_TRUE(now == s.old || now == new_bytes());
                    } else {
                        ASSERT_TRUE(!now || now == new_bytes());
                    }
                    // The output being replaced is under the output name, the backup name or
                    // both; a new output that landed has the old one as its backup.
                    if (s.old) {
                        EXPECT_TRUE(now == s.old || kept == s.old);
                    }
                    if (s.old && now == new_bytes() && *s.old != new_bytes()) {
                        EXPECT_EQ(kept, s.old);
                    }
                    // A failure says what changed: nothing, or the backup alone.
                    if (mode == Mode::fail && fault && !fault->backup_replaced) {
                        EXPECT_EQ(now, s.old);
                        EXPECT_EQ(kept, s.one_file ? s.old : s.before);
                    }
                    if (mode == Mode::fail && fault && fault->backup_replaced) {
                        EXPECT_EQ(now, s.old);
                        EXPECT_EQ(kept, s.old);
                    }
                    // A failure leaves nothing behind, but a name it failed to remove; only a
                    // kill may.
                    if (mode == Mode::fail && !fs.failed_removal()) {
                        for (const std::string& name : names_in(folder.path()))
                            EXPECT_TRUE(name == output.string() || name == backup.string()) << name;
                    }
                    expect_a_clean_second_run(folder.path(), s);
                }
            }
        }
    }
}

TEST(Landing, ASaveByAnotherProgramDuringTheLandingIsNeverLost) {
    // Where names are exchanged in one step, a save at any moment ends under the output or the
    // backup name; without, only one that comes between the last check and the rename is lost.
#ifdef _WIN32
    const bool exchanges[] = {false};
#else
    const bool exchanges[] = {true, false};
#endif
    for (const bool exchange_works : exchanges) {
        const Start& s = starts[4];
        const std::size_t calls = calls_of(s, exchange_works);
        std::size_t lost = 0, saves = 0;
        for (std::size_t at = 1; at <= calls; ++at) {
            SCOPED_TRACE(std::string(exchange_works ? "" : "no exchange, ") +
                         "a save before call " + std::to_string(at) + " of " +
                         std::to_string(calls));
            TempFolder folder;
            set_up(folder.path(), s);
            platform::ErrorCode error = 0;
            const platform::Folder opened = platform::Folder::open(folder.path(), error);
            StepFolder fs(opened, folder.path(), at, Mode::save, exchange_works);
            const OutputOutcome outcome = land(fs, plan(), produce, [] {});
            if (!fs.saved()) continue;
            ++saves;
            EXPECT_NE(outcome, OutputOutcome::unchanged);
            const auto now = read_if_there(folder.path() / output);
            const auto kept = read_if_there(folder.path() / backup);
            EXPECT_TRUE(now == new_bytes() || now == StepFolder::save());
            if (now != StepFolder::save() && kept != StepFolder::save()) ++lost;
            for (const std::string& name : names_in(folder.path()))
                EXPECT_TRUE(name == output.string() || name == backup.string()) << name;
        }
        EXPECT_GE(saves, calls / 3);
        EXPECT_EQ(lost, exchange_works ? 0u : 1u);
    }
}

TEST(Landing, WaitingForAnotherRunSaysSoAndGivesUpAtTheBound) {
    TempFolder folder;
    write_file(folder.path() / output, pattern(100, 4));
    platform::ErrorCode error = 0;
    const platform::Folder opened = platform::Folder::open(folder.path(), error);
    const platform::Folder other = platform::Folder::open(folder.path(), error);
    // Another run holds the folder's lock.
    std::promise<void> locked, done;
    std::thread holder([&] {
        const platform::FolderLock held(other, std::chrono::milliseconds(0),
                                        std::chrono::milliseconds(1000), [] {});
        locked.set_value();
        done.get_future().wait_for(std::chrono::seconds(30));
    });
    ASSERT_EQ(locked.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "the other run never took the lock";
    struct Release {
        std::promise<void>& done;
        std::thread& holder;
        ~Release() {
            done.set_value();
            holder.join();
        }
    } release{done, holder};
    SystemFolder fs(opened);
    LandingPlan p = plan();
    p.notice = std::chrono::milliseconds(100);
    p.limit = std::chrono::milliseconds(600);
    int noticed = 0;
    p.on_wait = [&] { ++noticed; };
    const auto start = std::chrono::steady_clock::now();
    try {
        land(fs, p, produce, [] {});
        FAIL() << "landed while another run held the lock";
    } catch (const OutputError& e) {
        EXPECT_EQ(e.fault().kind, OutputFault::Kind::lock_timed_out);
    }
    EXPECT_EQ(noticed, 1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(600));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{output.string()});
}
