// The landing, on the real system and against a stand-in for it that fails (with a real error
// code), or stops the run dead, at any one of its calls, or lets another program save the output
// there; every ending is held against the promise (nothing the user had is lost, the message names
// the system's error), and a second run then lands as if nothing had happened.
#include "program/landing.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "program/messages.hpp"
#include "program/problems.hpp"
#include "tests/process.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#endif

using namespace program;
using testsupport::names_in;
using testsupport::read_file;
using testsupport::snapshot;
using testsupport::TempFolder;
using testsupport::write_file;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

const fs::path output = "out.stg";
const fs::path backup = "out (before).stg";
const fs::path kept_dir = "kept";
const fs::path record = "out.record";

#ifdef _WIN32
// Real errors of the calls: a device fault, access denied, a sharing violation.
const platform::ErrorCode errors[] = {ERROR_GEN_FAILURE, ERROR_ACCESS_DENIED,
                                      ERROR_SHARING_VIOLATION};
constexpr platform::ErrorCode no_exchange = ERROR_NOT_SUPPORTED;
constexpr platform::ErrorCode no_link = ERROR_NOT_SUPPORTED;
// Windows has no exchange of names.
constexpr bool exchanges[] = {false};
#else
const platform::ErrorCode errors[] = {EIO, EACCES, ENOSPC};
constexpr platform::ErrorCode no_exchange = EINVAL;
constexpr platform::ErrorCode no_link = EPERM;
// With and without an exchange of names (network shares, FAT and some FUSE file systems).
constexpr bool exchanges[] = {true, false};
#endif

enum class Mode { fail, kill, save };

// What the stand-in system can do.
struct System {
    bool exchange = true;
    bool links = true;  // false: FAT and exFAT, where a copy must do
};

// The system's folder, but call `at` fails with `error`, kills the run, or is preceded by another
// program's save of the output.
class StepFolder {
  public:
    StepFolder(const platform::Folder& folder, const fs::path& path, std::size_t at, Mode mode,
               System system, platform::ErrorCode error = errors[0])
        : real_(folder), path_(path), at_(at), mode_(mode), system_(system), error_(error) {}

    std::size_t calls() const { return calls_; }
    // The call that failed, was killed at or preceded by a save.
    const char* call() const { return call_; }
    bool saved() const { return saved_; }
    bool failed() const { return failed_; }
    // Whether the call that failed only removed a name that is left behind (a next run takes
    // care of it).
    bool failed_removal() const { return failed_removal_; }

    platform::FileIdentity folder_identity(platform::ErrorCode& e) {
        if (step(__func__)) return fail_with(e);
        return real_.folder_identity(e);
    }
    std::vector<fs::path> names(const fs::path& inside) {
        if (step(__func__)) return {};
        return real_.names(inside);
    }
    platform::Entry entry(const fs::path& name) {
        if (step(__func__)) return {platform::Entry::Kind::unknown, false, {}, error_};
        return real_.entry(name);
    }
    platform::File open_for_reading(const fs::path& name, platform::ErrorCode& e) {
        if (step(__func__)) return fail_open(e);
        return real_.open_for_reading(name, e);
    }
    platform::File open_to_replace(const fs::path& name, platform::ErrorCode& e) {
        if (step(__func__)) return fail_open(e);
        return real_.open_to_replace(name, e);
    }
    platform::File create_temporary(const fs::path& name, platform::ErrorCode& e) {
        if (step(__func__)) return fail_open(e);
        return real_.create_temporary(name, e);
    }
    void register_name(const fs::path& name, const platform::FileIdentity& own,
                       const platform::FileIdentity& copy_of) {
        if (!dead_) real_.register_name(name, own, copy_of);
    }
    void forget_name(const fs::path& name) { real_.forget_name(name); }
    platform::ErrorCode write(platform::File& file, std::span<const std::uint8_t> bytes) {
        if (step(__func__)) return error_;
        return real_.write(file, bytes);
    }
    platform::ErrorCode read_at(const platform::File& file, std::uint64_t at,
                                std::span<std::uint8_t> bytes) {
        if (step(__func__)) return error_;
        return real_.read_at(file, at, bytes);
    }
    platform::ErrorCode append(platform::File& file, const platform::File& from,
                               std::uint64_t length) {
        if (step(__func__)) return error_;
        return real_.append(file, from, length);
    }
    // A process that dies closes its files all the same.
    platform::ErrorCode close(platform::File& file) {
        if (dead_) return real_.close(file);
        if (step(__func__)) {
            (void)real_.close(file);
            return error_;
        }
        return real_.close(file);
    }
    platform::FileIdentity identity(const platform::File& file, platform::ErrorCode& e) {
        if (step(__func__)) return fail_with(e);
        return real_.identity(file, e);
    }
    std::vector<fs::path> unheld(const std::function<bool(const fs::path&)>& is_leftover) {
        if (step(__func__)) return {};
        return real_.unheld(is_leftover);
    }
    platform::ErrorCode link(const platform::File& file, const fs::path& name, const fs::path& to) {
        if (step(__func__)) return error_;
        if (!system_.links) return no_link;
        return real_.link(file, name, to);
    }
    platform::ErrorCode copy(const platform::File& file, const fs::path& to) {
        if (step(__func__)) return error_;
        return real_.copy(file, to);
    }
    platform::ErrorCode rename(const fs::path& from, const fs::path& to) {
        if (step(__func__)) return error_;
        return real_.rename(from, to);
    }
    platform::ErrorCode rename_no_replace(const fs::path& from, const fs::path& to) {
        if (step(__func__)) return error_;
        return real_.rename_no_replace(from, to);
    }
    platform::ErrorCode exchange(const fs::path& a, const fs::path& b) {
        if (step(__func__)) return error_;
        return system_.exchange ? real_.exchange(a, b) : no_exchange;
    }
    platform::ErrorCode remove(const fs::path& name) {
        if (step(__func__)) {
            failed_removal_ = !dead_;
            return error_;
        }
        return real_.remove(name);
    }
    platform::ErrorCode make_folder(const fs::path& name) {
        if (step(__func__)) return error_;
        return real_.make_folder(name);
    }
    bool same_contents(const fs::path& a, const fs::path& b, platform::ErrorCode& e) {
        if (step(__func__)) {
            e = error_;
            return false;
        }
        return real_.same_contents(a, b, e);
    }
    std::string read_small(const fs::path& name, std::size_t limit, platform::ErrorCode& e) {
        if (step(__func__)) {
            e = error_;
            return {};
        }
        return real_.read_small(name, limit, e);
    }
    platform::ErrorCode write_small(const fs::path& name, std::string_view bytes) {
        if (step(__func__)) return error_;
        return real_.write_small(name, bytes);
    }
    platform::ErrorCode can_add_files() {
        if (step(__func__)) return error_;
        return real_.can_add_files();
    }
    platform::ErrorCode can_replace(const fs::path& name) {
        if (step(__func__)) return error_;
        return real_.can_replace(name);
    }
    platform::ErrorCode can_remove_files() {
        if (step(__func__)) return error_;
        return real_.can_remove_files();
    }
    bool held_by_another_program(const fs::path& name) {
        if (step(__func__)) return false;
        return real_.held_by_another_program(name);
    }
    std::optional<platform::FolderLock> lock(std::chrono::milliseconds notice,
                                             std::chrono::milliseconds limit,
                                             const std::function<void()>& on_wait,
                                             platform::ErrorCode& e) {
        if (step(__func__)) {
            e = error_;
            return std::nullopt;
        }
        return real_.lock(notice, limit, on_wait, e);
    }
    void with_interruptions_held(const std::function<void()>& action) {
        real_.with_interruptions_held(action);
    }
    platform::LocalTime local_time(std::int64_t modified) { return real_.local_time(modified); }

    // The bytes another program saves.
    static const Bytes& save() {
        static const Bytes bytes(3000, 's');
        return bytes;
    }

  private:
    // Counts a call; true when it is to fail. A dead run's calls do nothing.
    bool step(const char* call) {
        if (dead_) return true;
        if (++calls_ != at_) return false;
        call_ = call;
        switch (mode_) {
            case Mode::fail:
                failed_ = true;
                return true;
            case Mode::kill:
                // Dead from here on: whatever the run still tries fails and reaches nothing.
                dead_ = true;
                return true;
            case Mode::save: {
                // As programs save: a new file, renamed over the old. Windows refuses it while
                // the run holds the old one without sharing delete access.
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
        e = error_;
        return {};
    }
    platform::FileIdentity fail_with(platform::ErrorCode& e) {
        e = error_;
        return {};
    }

    SystemFolder real_;
    fs::path path_;
    std::size_t at_;
    Mode mode_;
    System system_;
    platform::ErrorCode error_;
    std::size_t calls_ = 0;
    const char* call_ = "";
    bool dead_ = false;
    bool saved_ = false;
    bool failed_ = false;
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
    p.kept_folder = kept_dir;
    p.record = record;
    p.retries = 0;
    p.limit = std::chrono::milliseconds(2000);
    return p;
}

using Produce = std::function<void(const formats::ByteSink&)>;

// Hands `bytes` to the sink in pieces of `piece` bytes.
Produce in_pieces(const Bytes& bytes, std::size_t piece) {
    return [&bytes, piece](const formats::ByteSink& sink) {
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            sink(std::span(bytes).subspan(at, std::min(piece, bytes.size() - at)));
    };
}

// The new output in three pieces, so that a write can fail half-way.
const Produce produce = [](const formats::ByteSink& sink) {
    const std::span<const std::uint8_t> all = new_bytes();
    sink(all.first(1000));
    sink(all.subspan(1000, 3000));
    sink(all.subspan(4000));
};

// One landing, as the run drives it: `judged` stands for the driver's judgement.
template <class Fs>
OutputOutcome land(
    Fs& fs, const LandingPlan& p, const Produce& bytes,
    const std::function<void()>& before_commit = [] {}, landing::Judged judged = {},
    std::vector<Kept>* kept = nullptr) {
    landing::Landing<Fs> l(fs, p);
    bytes([&](std::span<const std::uint8_t> b) { l.take(b); });
    (void)l.compared();
    struct Report {
        landing::Landing<Fs>& l;
        std::vector<Kept>* kept;
        ~Report() {
            if (kept) *kept = l.kept();
        }
    } report{l, kept};
    return l.commit(judged, before_commit);
}

OutputOutcome land_here(
    const fs::path& folder, const Produce& bytes,
    const std::function<void()>& before_commit = [] {}, landing::Judged judged = {},
    std::vector<Kept>* kept = nullptr) {
    platform::ErrorCode error = 0;
    const platform::Folder opened = platform::Folder::open(folder, error);
    EXPECT_EQ(error, 0u);
    SystemFolder fs(opened);
    return land(fs, plan(), bytes, before_commit, judged, kept);
}

std::optional<Bytes> read_if_there(const fs::path& path) {
    if (!fs::exists(path)) return std::nullopt;
    return read_file(path);
}

// Every file's bytes in the folder and below it, by name.
std::vector<Bytes> all_bytes(const fs::path& folder) {
    std::vector<Bytes> all;
    for (const auto& [name, bytes] : snapshot(folder)) {
        if (fs::is_regular_file(folder / name)) all.push_back(bytes);
    }
    return all;
}

bool somewhere(const fs::path& folder, const Bytes& bytes) {
    const std::vector<Bytes> all = all_bytes(folder);
    return std::find(all.begin(), all.end(), bytes) != all.end();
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

// The folder as a run finds it, with a record of the last landing: the output and the backup as
// that landing left them.
void set_up(const fs::path& folder, const Start& s) {
    if (s.old) write_file(folder / output, *s.old);
    if (s.before) write_file(folder / backup, *s.before);
    if (s.one_file) fs::create_hard_link(folder / output, folder / backup);
    platform::ErrorCode error = 0;
    const platform::Folder opened = platform::Folder::open(folder, error);
    landing::Record r;
    r.folder = opened.own_identity(error);
    if (const auto id = opened.identity(output)) r.output = *id;
    if (const auto id = opened.identity(backup)) r.backup = *id;
    write_file(folder / record, [&] {
        const std::string text = landing::format_record(r);
        return Bytes(text.begin(), text.end());
    }());
}

// How many calls an undisturbed landing makes.
std::size_t calls_of(const Start& s, System system) {
    TempFolder folder;
    set_up(folder.path(), s);
    platform::ErrorCode error = 0;
    const platform::Folder opened = platform::Folder::open(folder.path(), error);
    StepFolder fs(opened, folder.path(), 0, Mode::fail, system);
    land(fs, plan(), produce);
    return fs.calls();
}

// Lands again on the real system: the new output, its backup and the record, and in the kept
// folder nothing but what was kept.
void expect_a_clean_second_run(const fs::path& folder, const Start& s) {
    land_here(folder, produce);
    EXPECT_EQ(read_if_there(folder / output), new_bytes());
    const bool differed = s.old && *s.old != new_bytes();
    if (differed) {
        EXPECT_EQ(read_if_there(folder / backup), s.old);
    } else {
        EXPECT_EQ(read_if_there(folder / backup), s.before);
    }
    for (const std::string& name : names_in(folder)) {
        EXPECT_TRUE(name == output.string() || name == backup.string() || name == record.string() ||
                    name == kept_dir.string())
            << name;
    }
}

// Whether the message of `fault` names the system's error `code` (on its detail line).
bool names_error(const OutputFault& fault, platform::ErrorCode code) {
    const Message m = output_problem(fault, {});
    const std::function<bool(const Message&)> holds = [&](const Message& message) {
        return std::any_of(message.args().begin(), message.args().end(), [&](const Arg& a) {
            if (const auto* e = std::get_if<SystemError>(&a.value)) return e->code == code;
            if (const auto* inner = std::get_if<Message>(&a.value)) return holds(*inner);
            if (const auto* detail = std::get_if<Detail>(&a.value)) return holds(detail->message);
            return false;
        });
    };
    return holds(m);
}

// What a failure or a kill at one call may leave, against the promise.
void expect_nothing_lost(const fs::path& folder, const Start& s, Mode mode,
                         const std::optional<OutputFault>& fault, const StepFolder& fs,
                         platform::ErrorCode error) {
    const auto now = read_if_there(folder / output);
    const auto kept = read_if_there(folder / backup);
    // A complete output under the output name, or none where there was none.
    if (s.old) {
        ASSERT_TRUE(now == s.old || now == new_bytes());
    } else {
        ASSERT_TRUE(!now || now == new_bytes());
    }
    // The output being replaced is under the output name or the backup name; the older backup
    // is somewhere in the folder until the new output has landed.
    if (s.old) {
        EXPECT_TRUE(now == s.old || kept == s.old);
    }
    if (s.before && now != new_bytes()) {
        EXPECT_TRUE(somewhere(folder, *s.before));
    }
    if (s.old && now == new_bytes() && *s.old != new_bytes()) {
        EXPECT_EQ(kept, s.old);
    }
    if (mode != Mode::fail || !fault) return;
    // A failure names the system's error, and says truly what changed: nothing, or (when the
    // backup step could not be undone) the backup, with the older backup kept.
    if (fault->code != 0) {
        EXPECT_TRUE(names_error(*fault, error)) << "code " << fault->code;
    }
    EXPECT_EQ(now, s.old);
    if (!fault->backup_replaced) {
        EXPECT_EQ(kept, s.one_file ? s.old : s.before);
        if (!fs.failed_removal()) {
            for (const std::string& name : names_in(folder))
                EXPECT_TRUE(name == output.string() || name == backup.string() ||
                            name == record.string())
                    << name;
        }
    } else {
        EXPECT_EQ(kept, s.old);
    }
}

}  // namespace

TEST(Landing, AFailureOrAKillAtAnyCallLosesNothingAndTheNextRunLands) {
    for (const bool exchange : exchanges) {
        for (const bool links : {true, false}) {
            const System system{exchange, links};
            for (const Start& s : starts) {
                const std::size_t calls = calls_of(s, system);
                ASSERT_GT(calls, 5u);
                for (const Mode mode : {Mode::fail, Mode::kill}) {
                    for (std::size_t at = 1; at <= calls; ++at) {
                        const platform::ErrorCode error = errors[at % std::size(errors)];
                        SCOPED_TRACE(std::string(s.what) + (exchange ? "" : ", no exchange") +
                                     (links ? "" : ", no links") +
                                     (mode == Mode::fail ? ", failing" : ", killed") + " at call " +
                                     std::to_string(at) + " of " + std::to_string(calls));
                        TempFolder folder;
                        set_up(folder.path(), s);
                        platform::ErrorCode e = 0;
                        const platform::Folder opened = platform::Folder::open(folder.path(), e);
                        StepFolder fs(opened, folder.path(), at, mode, system, error);
                        std::optional<OutputFault> fault;
                        try {
                            land(fs, plan(), produce);
                        } catch (const OutputError& caught) {
                            fault = caught.fault();
                        }
                        SCOPED_TRACE(std::string("the call: ") + fs.call());
                        expect_nothing_lost(folder.path(), s, mode, fault, fs, error);
                        expect_a_clean_second_run(folder.path(), s);
                    }
                }
            }
        }
    }
}

TEST(Landing, ASaveByAnotherProgramDuringTheLandingIsNeverLost) {
    // Where names are exchanged in one step, a save at any moment ends under the output or the
    // backup name or in the kept folder; without, only one that comes between the last check and
    // the rename is lost.
    for (const bool exchange : exchanges) {
        const Start& s = starts[4];
        const System system{exchange, true};
        const std::size_t calls = calls_of(s, system);
        std::size_t lost = 0, saves = 0;
        for (std::size_t at = 1; at <= calls; ++at) {
            SCOPED_TRACE(std::string(exchange ? "" : "no exchange, ") + "a save before call " +
                         std::to_string(at) + " of " + std::to_string(calls));
            TempFolder folder;
            set_up(folder.path(), s);
            platform::ErrorCode error = 0;
            const platform::Folder opened = platform::Folder::open(folder.path(), error);
            StepFolder fs(opened, folder.path(), at, Mode::save, system);
            const OutputOutcome outcome = land(fs, plan(), produce);
            if (!fs.saved()) continue;
            ++saves;
            EXPECT_NE(outcome, OutputOutcome::unchanged);
            const auto now = read_if_there(folder.path() / output);
            EXPECT_TRUE(now == new_bytes() || now == StepFolder::save());
            if (!somewhere(folder.path(), StepFolder::save())) ++lost;
            for (const std::string& name : names_in(folder.path()))
                EXPECT_TRUE(name == output.string() || name == backup.string() ||
                            name == record.string() || name == kept_dir.string())
                    << name;
        }
        EXPECT_GE(saves, calls / 3);
        EXPECT_EQ(lost, exchange ? 0u : 1u);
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
        land(fs, p, produce);
        FAIL() << "landed while another run held the lock";
    } catch (const OutputError& e) {
        EXPECT_EQ(e.fault().kind, OutputFault::Kind::lock_timed_out);
    }
    EXPECT_EQ(noticed, 1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(600));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{output.string()});
}

TEST(Landing, WritesReplacesKeepsTheBackupAndLeavesAnIdenticalOutputAlone) {
    TempFolder folder;
    const Bytes first = pattern(300'000, 1), second = pattern(300'000, 2);
    Bytes longer = first;
    longer.push_back(7);
    const Bytes shorter(first.begin(), first.end() - 1);

    EXPECT_EQ(land_here(folder.path(), in_pieces(first, 1000)), OutputOutcome::written);
    EXPECT_EQ(read_file(folder.path() / output), first);
    std::vector<std::string> names = {output.string(), record.string()};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names_in(folder.path()), names);

    const auto time_before = fs::last_write_time(folder.path() / output);
    const auto record_before = read_file(folder.path() / record);
    EXPECT_EQ(land_here(folder.path(), in_pieces(first, 4096)), OutputOutcome::unchanged);
    EXPECT_EQ(fs::last_write_time(folder.path() / output), time_before);
    EXPECT_EQ(read_file(folder.path() / record), record_before);

    struct Step {
        const Bytes& bytes;
        const Bytes& kept;  // the output before the step, now the backup
    };
    const Step steps[] = {{second, first}, {longer, second}, {first, longer}, {shorter, first}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.bytes.size());
        EXPECT_EQ(land_here(folder.path(), in_pieces(s.bytes, 777)),
                  OutputOutcome::replaced_with_backup);
        EXPECT_EQ(read_file(folder.path() / output), s.bytes);
        EXPECT_EQ(read_file(folder.path() / backup), s.kept);
        // Runs without edits add no file beyond the record.
        EXPECT_EQ(snapshot(folder.path()).size(), 3u);
    }
    // The same output again leaves the backup as it was.
    EXPECT_EQ(land_here(folder.path(), in_pieces(shorter, 1000)), OutputOutcome::unchanged);
    EXPECT_EQ(read_file(folder.path() / backup), first);
}

TEST(Landing, AFailureBeforeTheCommitChangesNothing) {
    TempFolder folder;
    write_file(folder.path() / output, {'o', 'l', 'd'});
    write_file(folder.path() / backup, {'b'});
    const auto before = snapshot(folder.path());
    struct Stop {};
    const Bytes bytes = pattern(50'000, 3);
    EXPECT_THROW(land_here(folder.path(),
                           [&](const formats::ByteSink& sink) {
                               in_pieces(bytes, 999)(sink);
                               throw Stop{};
                           }),
                 Stop);
    EXPECT_EQ(snapshot(folder.path()), before);
    EXPECT_THROW(land_here(folder.path(), in_pieces(bytes, 999), [] { throw Stop{}; }), Stop);
    EXPECT_EQ(snapshot(folder.path()), before);
}

TEST(Landing, AFolderInTheOutputsPlaceIsReportedAsSuch) {
    TempFolder folder;
    fs::create_directories(folder.path() / output / "inside");
    try {
        land_here(folder.path(), in_pieces(pattern(10, 1), 10));
        FAIL() << "written";
    } catch (const OutputError& e) {
        EXPECT_EQ(e.fault().kind, OutputFault::Kind::is_folder);
    }
    EXPECT_TRUE(fs::is_directory(folder.path() / output / "inside"));
}

// What stopped runs left: removed when its bytes are under the output or the backup name too, or
// when it is a run's own file that was never exchanged; an older backup set aside goes back;
// anything else is kept and said. What a live run holds, and others' files, are left alone.
TEST(Landing, LeftoversLoseNothing) {
    TempFolder folder;
    const fs::path f = folder.path();
    const Bytes old = pattern(900, 5), older = pattern(800, 6), save = pattern(700, 7);
    write_file(f / output, old);
    fs::create_hard_link(f / output, f / backup);  // a kill after step 8 left them one file
    const auto tmp = [](const char* unique) {
        fs::path p = output;
        p += std::string(".") + unique + std::string(landing::temporary_suffix);
        return p;
    };
    write_file(f / tmp("1-1-1.new"), pattern(500, 1));       // never exchanged, no note
    write_file(f / tmp("1-1-2.second"), old);                // a copy of the output
    write_file(f / tmp("1-1-3.aside"), older);               // the older backup, noted
    write_file(f / tmp("1-1-4"), save);                      // an older version's: a save
    write_file(f / tmp("9-9-9.new"), pattern(10, 2));        // held by a live run
    write_file(f / "other.stg.1-2-3.palette-gen.tmp", {1});  // another output's
    {
        platform::ErrorCode error = 0;
        const platform::Folder opened = platform::Folder::open(f, error);
        landing::Record r;
        r.folder = opened.own_identity(error);
        r.notes = {{landing::Note::Kind::older_backup, "1-1-3.aside",
                    *opened.identity(tmp("1-1-3.aside"))}};
        const std::string text = landing::format_record(r);
        write_file(f / record, Bytes(text.begin(), text.end()));
    }
#ifdef _WIN32
    const HANDLE holder =
        CreateFileW((f / tmp("9-9-9.new")).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
#else
    const int holder = ::open((f / tmp("9-9-9.new")).c_str(), O_WRONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
#endif
    std::vector<Kept> kept;
    EXPECT_EQ(land_here(
                  f, in_pieces(new_bytes(), 1000), [] {}, {}, &kept),
              OutputOutcome::replaced_with_backup);
#ifdef _WIN32
    CloseHandle(holder);
#else
    ::close(holder);
#endif
    EXPECT_EQ(read_file(f / output), new_bytes());
    EXPECT_EQ(read_file(f / backup), old);
    ASSERT_EQ(kept.size(), 1u) << kept.back().name << " " << static_cast<int>(kept.back().why);
    EXPECT_EQ(kept[0].why, Kept::Why::left_by_a_run);
    EXPECT_EQ(read_file(f / kept[0].name), save);
    EXPECT_TRUE(fs::exists(f / tmp("9-9-9.new")));
    EXPECT_TRUE(fs::exists(f / "other.stg.1-2-3.palette-gen.tmp"));
    EXPECT_FALSE(somewhere(f, older));  // put back under the backup name, then released
    std::vector<std::string> names = {kept_dir.string(),         backup.string(),
                                      tmp("9-9-9.new").string(), output.string(),
                                      record.string(),           "other.stg.1-2-3.palette-gen.tmp"};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names_in(f), names);
}

// An output or a backup changed since the last landing left it (an edit saved in the stage
// editor) is kept before it is replaced, once, and said; with no record, as the driver judges.
TEST(Landing, WhatTheUserMadeIsKeptBeforeItIsReplaced) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> edit;  // after a first landing
        landing::Judged judged;
        std::vector<Kept::Why> kept;
    };
    const Bytes edit = pattern(4321, 8);
    const std::vector<Case> cases = {
        {"nothing edited", [](const fs::path&) {}, {}, {}},
        {"the output edited in place",
         [&](const fs::path& f) {
             std::this_thread::sleep_for(std::chrono::milliseconds(20));
             write_file(f / output, edit);
         },
         {},
         {Kept::Why::edited_output}},
        {"the output saved as a new file over it",
         [&](const fs::path& f) {
             write_file(f / "new", edit);
             fs::rename(f / "new", f / output);
         },
         {},
         {Kept::Why::edited_output}},
        {"the backup edited",
         [&](const fs::path& f) {
             write_file(f / "new", edit);
             fs::rename(f / "new", f / backup);
         },
         {},
         {Kept::Why::edited_backup}},
        {"no record, judged the user's",
         [](const fs::path& f) { fs::remove(f / record); },
         {true, true},
         {Kept::Why::edited_output, Kept::Why::edited_backup}},
        {"no record, judged generated", [](const fs::path& f) { fs::remove(f / record); }, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const fs::path f = folder.path();
        const Bytes a = pattern(3000, 1), b = pattern(3000, 2), n = pattern(3000, 3);
        land_here(f, in_pieces(a, 1000));
        land_here(f, in_pieces(b, 1000));
        c.edit(f);
        const auto output_before = read_file(f / output);
        const auto backup_before = read_file(f / backup);
        std::vector<Kept> kept;
        EXPECT_EQ(land_here(
                      f, in_pieces(n, 1000), [] {}, c.judged, &kept),
                  OutputOutcome::replaced_with_backup);
        std::vector<Kept::Why> why;
        for (const Kept& k : kept) why.push_back(k.why);
        EXPECT_EQ(why, c.kept);
        for (const Kept& k : kept) {
            EXPECT_EQ(k.name.parent_path(), kept_dir);
            EXPECT_EQ(read_file(f / k.name),
                      k.why == Kept::Why::edited_backup ? backup_before : output_before);
        }
        EXPECT_EQ(read_file(f / output), n);
        EXPECT_EQ(read_file(f / backup), output_before);
        // Once kept, a copy is not kept again; and the next run keeps nothing more.
        if (!kept.empty()) {
            land_here(
                f, in_pieces(b, 1000), [] {}, c.judged, &kept);
            EXPECT_EQ(kept, std::vector<Kept>{}) << "kept again";
            EXPECT_EQ(names_in(f / kept_dir).size(), c.kept.size());
        } else {
            EXPECT_FALSE(fs::exists(f / kept_dir));
        }
    }
}

TEST(Landing, RunsAtOnceWaitForEachOtherAndEachLandsOneCompleteOutput) {
    TempFolder folder;
    const Bytes old = pattern(200'000, 9);
    write_file(folder.path() / output, old);
    const Bytes a = pattern(400'000, 1), b = pattern(300'000, 2);
    OutputOutcome outcome_a{}, outcome_b{};
    std::thread ta([&] { outcome_a = land_here(folder.path(), in_pieces(a, 1000)); });
    std::thread tb([&] { outcome_b = land_here(folder.path(), in_pieces(b, 1000)); });
    ta.join();
    tb.join();
    EXPECT_EQ(outcome_a, OutputOutcome::replaced_with_backup);
    EXPECT_EQ(outcome_b, OutputOutcome::replaced_with_backup);
    const Bytes landed = read_file(folder.path() / output);
    const Bytes kept = read_file(folder.path() / backup);
    EXPECT_TRUE((landed == a && kept == b) || (landed == b && kept == a));
    std::vector<std::string> names = {backup.string(), output.string(), record.string()};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names_in(folder.path()), names);
}
