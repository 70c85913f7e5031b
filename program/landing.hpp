// The landing of an output: the new bytes go to a temporary file of the run's own, then take the
// output name in an order that loses nothing the user had at any step. The calling sequence:
//
//   Landing landing(fs, plan);        // 1-2
//   produce(sink of landing.take);    // 3
//   landing.compared();               // what the old output and the backup are (the driver
//                                     // compares them with the new output and judges them)
//   landing.commit(judged, check);    // 4-10
//
// The steps, and what a kill (K) or a failure (F) after each leaves. T is the run's temporary
// file, S a second name of the old output, A the older backup set aside; each name the run makes
// is registered with the interruption handler for as long as it holds only what the run put there
// (removed on Ctrl+C and the like), and noted in the record before a step changes what it holds.
//
//  1. Lock the folder (on this machine alone where the file system cannot lock); read the record
//     of the last landing; resolve what stopped runs left: a name whose bytes are under the
//     output or the backup name too, or a run's own file, is removed; an older backup set aside
//     goes back under the backup name when its run did not land; anything else is kept in the
//     kept folder and said. K, F: what was resolved so stays.
//  2. Open the old output as it is now, with the access that replacing it needs (Windows: a
//     program that holds it is found out here), and the backup where it must be judged.
//     K, F: nothing changed.
//  3. Compare the new bytes with the old output as they come; at the first difference make T and
//     copy the equal part into it, then write the rest. K: T, which the next run removes (its
//     own, never exchanged). F: T removed; nothing else changed.
//  4. (commit) Check that no input changed. K, F: nothing changed.
//  5. Keep what the user made: an old output or a backup that changed since the last landing
//     left it (by the record; with no record, one that differs from what the inputs give beyond
//     the table's rows, or that cannot be compared) is linked (or copied) into the kept folder
//     under a name of its own, unless a copy of it is kept already. K, F: those copies, and
//     nothing else changed.
//  6. Note T and A (or S) in the record. K, F: the record only.
//  7. Make S: a link of the old output's open file (a copy where the file system cannot link,
//     checked against the output's bytes). K: S, which the next run removes (its bytes are the
//     output's). F: S removed.
//  8. With interruptions held off: exchange S with the backup (the backup is now the old output,
//     S the older backup); where names cannot be exchanged, rename the backup to A and S to the
//     backup. K: the older backup under S or A, noted: the next run puts it back.
//  9. Exchange T with the output; where names cannot be exchanged, check that the output is still
//     the file kept as the backup and rename T over it (each try checked so). F: the backup step
//     is undone (S exchanged back and removed; or the backup's link removed and A renamed back):
//     the output and the backup hold what they held before the run. K: as after 8 (the next run
//     finds T landed and removes the older backup), or as after 10.
// 10. Release: T, now the old output's second name, is removed (or, when another program saved
//     the output in between, kept); the older backup under S or A is removed. The record: the
//     output and the backup as they are now. K: names the next run removes.
//
// When there is no old output, T takes the output name in one step that refuses to replace a file
// (where the file system has none, just after checking that the name is free). When the new
// output is the old one byte for byte, nothing is written and no file is touched.
#pragma once

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "formats/sink.hpp"
#include "platform/files.hpp"
#include "platform/interruptions.hpp"
#include "platform/system.hpp"
#include "program/landing_record.hpp"

namespace program {

// Why the output could not be written.
struct OutputFault {
    enum class Kind : std::uint8_t {
        is_folder,           // a folder stands under the name of `file`
        is_link,             // a symbolic link or a junction stands there
        not_a_file,          // a device, a pipe or a socket stands there
        same_as_input,       // `file` is the input `input` under another name
        cannot_read,         // `file` exists but cannot be read; `code` says why
        cannot_create,       // the temporary file cannot be made; `code` says why
        cannot_write,        // writing the temporary file (or the record) failed; `code` says why
        cannot_replace,      // the new output cannot take the output name; `code` says why
        read_only,           // `file` is read-only (Windows)
        in_use,              // `file` is held by another program (Windows)
        backup_cannot_keep,  // the old output cannot be kept as the backup; `code` says why
        cannot_keep_copy,  // what the user made cannot be kept in the kept folder; `code` says why
        lock_timed_out,    // another run in the folder did not finish in time
        lock_unavailable,  // the folder cannot be locked at all; `code` says why
        changed,           // the output changed while it was read; `code` is 0
    };
    enum class Which : std::uint8_t { output, backup };
    Kind kind = Kind::cannot_create;
    Which file = Which::output;
    platform::ErrorCode code = 0;
    std::u8string_view input;  // for same_as_input
    // The backup step could not be undone: the backup holds the current output, and the older
    // backup is kept (Kept) or left under a temporary name that the next run puts back.
    bool backup_replaced = false;
};

class OutputError : public std::exception {
  public:
    explicit OutputError(OutputFault fault) : fault_(fault) {}
    const OutputFault& fault() const { return fault_; }
    const char* what() const noexcept override { return "output problem"; }

  private:
    OutputFault fault_;
};

enum class OutputOutcome {
    written,               // there was no output before
    replaced_with_backup,  // the old output, which differed, was kept under the backup name
    unchanged,             // the old output held exactly these bytes and was left untouched
};

// A file the run kept in the kept folder, under a name of its own that no run removes.
struct Kept {
    enum class Why : std::uint8_t {
        edited_output,     // the output changed since the last run wrote it
        edited_backup,     // the backup changed since a run made it
        saved_during_run,  // another program saved the output while the run landed
        left_by_a_run,     // a stopped run left it, holding what no other name holds
    };
    Why why = Why::edited_output;
    std::filesystem::path name;  // in the output's folder: "<kept folder>/<name>"
    bool operator==(const Kept&) const = default;
};

// What the record says of a file under the output or the backup name.
enum class Provenance : std::uint8_t {
    none,     // there is no file
    as_left,  // as the last landing left it
    changed,  // changed since the last landing left it
    unknown,  // no record that can say (the first run, a folder copied without it)
};

// The folder's primitives as the landing uses them, on the real system.
class SystemFolder {
  public:
    explicit SystemFolder(const platform::Folder& folder) : folder_(folder) {}

    platform::FileIdentity folder_identity(platform::ErrorCode& e) {
        return folder_.own_identity(e);
    }
    std::vector<std::filesystem::path> names(const std::filesystem::path& inside) {
        return folder_.names(inside);
    }
    platform::Entry entry(const std::filesystem::path& name) { return folder_.entry(name); }
    platform::File open_for_reading(const std::filesystem::path& name, platform::ErrorCode& e) {
        return folder_.open_for_reading(name, e);
    }
    platform::File open_to_replace(const std::filesystem::path& name, platform::ErrorCode& e) {
        return folder_.open_to_replace(name, e);
    }
    platform::File create_temporary(const std::filesystem::path& name, platform::ErrorCode& e) {
        return folder_.create_temporary(name, e);
    }
    void register_name(const std::filesystem::path& name, const platform::FileIdentity& own,
                       const platform::FileIdentity& copy_of) {
        folder_.register_name(name, own, copy_of);
    }
    void forget_name(const std::filesystem::path& name) { platform::Folder::forget_name(name); }
    platform::ErrorCode write(platform::File& file, std::span<const std::uint8_t> bytes) {
        return file.write_all(bytes);
    }
    platform::ErrorCode read_at(const platform::File& file, std::uint64_t at,
                                std::span<std::uint8_t> bytes) {
        return file.read_at(at, bytes);
    }
    platform::ErrorCode append(platform::File& file, const platform::File& from,
                               std::uint64_t length) {
        return file.append_from(from, length);
    }
    platform::ErrorCode close(platform::File& file) { return file.close(); }
    platform::FileIdentity identity(const platform::File& file, platform::ErrorCode& e) {
        return file.identity(e);
    }
    std::vector<std::filesystem::path> unheld(
        const std::function<bool(const std::filesystem::path&)>& is_leftover) {
        return folder_.unheld(is_leftover);
    }
    platform::ErrorCode link(const platform::File& file, const std::filesystem::path& name,
                             const std::filesystem::path& to) {
        return folder_.link(file, name, to);
    }
    platform::ErrorCode copy(const platform::File& file, const std::filesystem::path& to) {
        return folder_.copy(file, to);
    }
    platform::ErrorCode rename(const std::filesystem::path& from, const std::filesystem::path& to) {
        return folder_.rename(from, to);
    }
    platform::ErrorCode rename_no_replace(const std::filesystem::path& from,
                                          const std::filesystem::path& to) {
        return folder_.rename_no_replace(from, to);
    }
    platform::ErrorCode exchange(const std::filesystem::path& a, const std::filesystem::path& b) {
        return folder_.exchange(a, b);
    }
    platform::ErrorCode remove(const std::filesystem::path& name) { return folder_.remove(name); }
    platform::ErrorCode make_folder(const std::filesystem::path& name) {
        return folder_.make_folder(name);
    }
    bool same_contents(const std::filesystem::path& a, const std::filesystem::path& b,
                       platform::ErrorCode& e) {
        return folder_.same_contents(a, b, e);
    }
    std::string read_small(const std::filesystem::path& name, std::size_t limit,
                           platform::ErrorCode& e) {
        return folder_.read_small(name, limit, e);
    }
    platform::ErrorCode write_small(const std::filesystem::path& name, std::string_view bytes) {
        return folder_.write_small(name, bytes);
    }
    platform::ErrorCode can_add_files() { return folder_.can_add_files(); }
    platform::ErrorCode can_replace(const std::filesystem::path& name) {
        return folder_.can_replace(name);
    }
    platform::ErrorCode can_remove_files() { return folder_.can_remove_files(); }
    bool held_by_another_program(const std::filesystem::path& name) {
        return folder_.held_by_another_program(name);
    }
    // The lock, or none when it was waited for in vain; `e` says why there is none at all.
    std::optional<platform::FolderLock> lock(std::chrono::milliseconds notice,
                                             std::chrono::milliseconds limit,
                                             const std::function<void()>& on_wait,
                                             platform::ErrorCode& e) {
        std::optional<platform::FolderLock> held;
        held.emplace(folder_, notice, limit, on_wait);
        e = held->error();
        if (held->timed_out() || e) held.reset();
        return held;
    }
    void with_interruptions_held(const std::function<void()>& action) {
        platform::with_interruptions_held(action);
    }
    platform::LocalTime local_time(std::int64_t modified) { return platform::local_time(modified); }

  private:
    const platform::Folder& folder_;
};

// What a landing needs to know beyond its bytes.
struct LandingPlan {
    std::filesystem::path output;
    std::filesystem::path backup;
    // The inputs' identities: an output that is one of them is refused, naming it.
    std::vector<std::pair<platform::FileIdentity, std::u8string_view>> inputs;
    // The folder in the output's folder that keeps what the user made, and the record of the
    // last landing.
    std::filesystem::path kept_folder = "kept";
    std::filesystem::path record = "record";
    // Waiting for another run in the folder: `on_wait` after `notice`, gives up after `limit`.
    std::chrono::milliseconds notice{1000};
    std::chrono::milliseconds limit{60000};
    std::function<void()> on_wait = [] {};
    // How long a file that another program holds for a moment is waited for (Windows).
    int retries = 20;
    std::chrono::milliseconds retry_pause{100};
    // Compares and tells what a run would do, changing nothing: no temporary file, no lock, no
    // backup, no leftover resolved, no copy kept.
    bool check_only = false;
};

namespace landing {

// Temporary names are "<output>.<unique>.palette-gen.tmp", so that a run knows what runs that
// were stopped left.
inline constexpr std::string_view temporary_suffix = ".palette-gen.tmp";

bool is_temporary_of(const std::filesystem::path& name, const std::filesystem::path& output);
// A name no other run uses at the same time, `role` its last part: the process ID, a clock
// reading and a count.
std::filesystem::path temporary_name(const std::filesystem::path& output, std::string_view role);
// The part of a temporary name between the output's name and the suffix.
std::string unique_part(const std::filesystem::path& name, const std::filesystem::path& output);
// The name in the kept folder for a file of `name` (the output's or the backup's) modified at
// `when`: "<stem> YYYY-MM-DD hh-mm-ss<extension>", with " (2)", " (3)" … until no name in `taken`
// is the same.
std::filesystem::path kept_name(const std::filesystem::path& name, const platform::LocalTime& when,
                                const std::vector<std::filesystem::path>& taken);

[[noreturn]] inline void fail(OutputFault fault) { throw OutputError(fault); }
[[noreturn]] inline void fail(OutputFault::Kind kind, OutputFault::Which which,
                              platform::ErrorCode code = 0) {
    fail({kind, which, code, {}, false});
}

// What stands under the output or the backup name must be a file to replace, or nothing.
inline void must_be_replaceable(const platform::Entry& e, OutputFault::Which which) {
    using Kind = platform::Entry::Kind;
    switch (e.kind) {
        case Kind::absent:
        case Kind::file:
            return;
        case Kind::folder:
            fail(OutputFault::Kind::is_folder, which);
        case Kind::link:
            fail(OutputFault::Kind::is_link, which);
        case Kind::other:
            fail(OutputFault::Kind::not_a_file, which);
        case Kind::unknown:
            fail(OutputFault::Kind::cannot_read, which, e.error);
    }
}

// A file as the run opened it: the open file and its identity then.
struct Old {
    platform::File file;
    platform::FileIdentity identity;
};

// The old output and the backup as compared, for the driver to judge.
struct Compared {
    const platform::File* output = nullptr;  // open; none when there is no old output
    platform::FileIdentity output_identity;
    bool same = false;  // the old output holds the new output byte for byte
    Provenance output_provenance = Provenance::none;
    const platform::File* backup = nullptr;  // open only when its provenance is unknown
    platform::FileIdentity backup_identity;
    Provenance backup_provenance = Provenance::none;
};

// The driver's judgement of the files whose provenance the record cannot give: whether each
// holds what the user made, to be kept before it is replaced.
struct Judged {
    bool output_is_users = false;
    bool backup_is_users = false;
};

// The run's temporary file: removed unless it landed.
template <class Fs>
struct Temporary {
    Fs& fs;
    std::filesystem::path name;
    platform::File file;
    platform::FileIdentity own;  // its file
    bool landed = false;

    explicit Temporary(Fs& folder) : fs(folder) {}
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
    // Forgotten first: on Windows the interruption's handle of it would keep it from being
    // removed.
    ~Temporary() {
        (void)fs.close(file);
        if (name.empty()) return;
        fs.forget_name(name);
        if (!landed) (void)fs.remove(name);
    }
    bool made() const { return !name.empty(); }
};

// Tries `step`, waiting for a program that holds a file for a moment (a stage editor may, on
// Windows); `before_each` may stop the tries (returning false) when what they act on changed.
template <class Step, class Before>
platform::ErrorCode retrying(const LandingPlan& plan, const Step& step, const Before& before_each) {
    for (int attempt = 0;; ++attempt) {
        if (!before_each()) return 0;
        const platform::ErrorCode error = step();
        if (!platform::held_for_a_moment(error) || attempt >= plan.retries) return error;
        std::this_thread::sleep_for(plan.retry_pause);
    }
}
template <class Step>
platform::ErrorCode retrying(const LandingPlan& plan, const Step& step) {
    return retrying(plan, step, [] { return true; });
}

// Why a step on `name` failed, in the user's terms: read-only, held by another program (a
// sharing violation; access refused to a file that a probe finds held, or, when `probed`, to one
// that the run's own probe could open with the access the step needs), or `otherwise`.
template <class Fs>
OutputFault step_fault(Fs& fs, const std::filesystem::path& name, OutputFault::Which which,
                       OutputFault::Kind otherwise, platform::ErrorCode error,
                       bool probed = false) {
    if (fs.entry(name).read_only) return {OutputFault::Kind::read_only, which, 0, {}, false};
    const bool refused = platform::access_denied(error) || platform::held_for_a_moment(error);
    if (platform::held_by_another(error) ||
        (refused &&
         (fs.held_by_another_program(name) || (probed && platform::held_for_a_moment(error))))) {
        return {OutputFault::Kind::in_use, which, 0, {}, false};
    }
    return {otherwise, which, error, {}, false};
}

// The landing; see the steps at the head of this file.
template <class Fs>
class Landing {
  public:
    using Kind = OutputFault::Kind;
    using Which = OutputFault::Which;

    // Steps 1 and 2.
    Landing(Fs& fs, const LandingPlan& plan)
        : fs_(fs), plan_(plan), held_(lock_folder(fs, plan)), temporary_(fs) {
        read_record();
        // Before the output and the backup are opened, which a name put back must replace.
        if (!plan_.check_only) resolve_leftovers();
        const platform::Entry entry = fs_.entry(plan_.output);
        must_be_replaceable(entry, Which::output);
        const platform::Entry backup = fs_.entry(plan_.backup);
        must_be_replaceable(backup, Which::backup);
        if (backup.kind == platform::Entry::Kind::file) {
            is_input(backup.identity, Which::backup);
            backup_identity_ = backup.identity;
        }
        if (entry.kind == platform::Entry::Kind::file) {
            old_ = open_old(plan_.output, Which::output, true);
            compared_ = old_->identity;
        }
        if (backup.kind == platform::Entry::Kind::file &&
            provenance_of_backup() == Provenance::unknown) {
            backup_ = open_old(plan_.backup, Which::backup, false);
            backup_identity_ = backup_->identity;
        }
    }

    // Step 3: the sink of the new output's bytes.
    void take(std::span<const std::uint8_t> bytes) {
        if (!differs_ && old_ && written_ + bytes.size() <= compared_.size) {
            buffer_.resize(bytes.size());
            const platform::ErrorCode e = fs_.read_at(old_->file, written_, buffer_);
            // An old output cut short meanwhile differs; one that cannot be read stops the run.
            if (e && e != platform::end_of_file) fail(Kind::cannot_read, Which::output, e);
            if (!e && std::equal(bytes.begin(), bytes.end(), buffer_.begin())) {
                written_ += bytes.size();
                return;
            }
        }
        if (!differs_) differ();
        if (temporary_.made()) write(bytes);
        written_ += bytes.size();
    }

    // Once every byte is taken: the old output and the backup, for the driver to judge.
    Compared compared() {
        same_ = !differs_ && old_ && written_ == compared_.size;
        // A new output that is the start of the old one: those bytes are all it holds.
        if (!differs_ && !same_) differ();
        Compared c;
        if (old_) {
            c.output = &old_->file;
            c.output_identity = compared_;
            c.same = same_;
            c.output_provenance =
                provenance_of(record_ ? record_->output : std::nullopt, compared_);
        }
        if (backup_identity_) {
            c.backup_identity = *backup_identity_;
            c.backup_provenance = provenance_of_backup();
            if (backup_) c.backup = &backup_->file;
        }
        return c;
    }

    // Steps 4 to 10; with check_only, what a run would do, changing nothing.
    OutputOutcome commit(const Judged& judged, const std::function<void()>& before_commit) {
        (void)compared();
        judged_ = judged;
        if (backup_) (void)fs_.close(backup_->file);
        if (plan_.check_only) return check(before_commit);
        if (temporary_.made()) {
            if (const platform::ErrorCode e = fs_.close(temporary_.file))
                fail(Kind::cannot_write, Which::output, e);
        }
        before_commit();
        const OutputOutcome outcome = settle();
        if (outcome != OutputOutcome::unchanged) write_landed_record();
        return outcome;
    }

    // What the run kept (or with check_only, would keep), in order; so far, when it failed.
    const std::vector<Kept>& kept() const { return kept_; }

    Landing(const Landing&) = delete;
    Landing& operator=(const Landing&) = delete;
    // A landing that failed after step 6 and undid its steps puts the record back as it was,
    // but for notes of an older backup that it could not put back.
    ~Landing() {
        if (!record_written_ || !undone_) return;
        const std::filesystem::path& name = plan_.record;
        if (record_absent_) {
            (void)fs_.remove(name);
        } else {
            (void)fs_.write_small(name, record_bytes_);
        }
    }

  private:
    using EntryKind = platform::Entry::Kind;

    template <class Identity>
    void is_input(const Identity& id, Which which) const {
        for (const auto& [input, name] : plan_.inputs) {
            if (input.same_file(id)) fail({Kind::same_as_input, which, 0, name, false});
        }
    }

    static std::optional<platform::FolderLock> lock_folder(Fs& fs, const LandingPlan& plan) {
        if (plan.check_only) return std::nullopt;
        platform::ErrorCode error = 0;
        std::optional<platform::FolderLock> held =
            fs.lock(plan.notice, plan.limit, plan.on_wait, error);
        if (error) fail(Kind::lock_unavailable, Which::output, error);
        if (!held) fail(Kind::lock_timed_out, Which::output);
        return held;
    }

    // The record of the last landing, when it is one of this folder.
    void read_record() {
        platform::ErrorCode unknown_folder = 0, error = 0;
        folder_ = fs_.folder_identity(unknown_folder);
        record_bytes_ = fs_.read_small(plan_.record, record_limit, error);
        record_absent_ = platform::name_missing(error);
        if (error) record_bytes_.clear();
        record_ = parse_record(record_bytes_);
        if (record_ && (unknown_folder || !record_->folder.same_file(folder_))) record_.reset();
    }

    static Provenance provenance_of(const std::optional<platform::FileIdentity>& recorded,
                                    const platform::FileIdentity& now) {
        if (!recorded) return Provenance::unknown;
        return recorded->same_bytes(now) ? Provenance::as_left : Provenance::changed;
    }
    Provenance provenance_of_backup() const {
        if (!backup_identity_) return Provenance::none;
        if (old_ && backup_identity_->same_file(compared_)) return Provenance::as_left;
        return provenance_of(record_ ? record_->backup : std::nullopt, *backup_identity_);
    }

    // Opens `name` as it is now; an output that exists but cannot be read stops the run, and one
    // that another program holds is in use (waited for a moment first).
    Old open_old(const std::filesystem::path& name, Which which, bool to_replace) {
        platform::ErrorCode error = 0;
        platform::File file;
        error = retrying(plan_, [&] {
            platform::ErrorCode e = 0;
            file = to_replace ? fs_.open_to_replace(name, e) : fs_.open_for_reading(name, e);
            return e;
        });
        if (!file.is_open()) {
            // An input that the run holds open is one such holder.
            const platform::Entry e = fs_.entry(name);
            if (e.kind == EntryKind::file) is_input(e.identity, which);
            if (platform::held_by_another(error)) fail(Kind::in_use, which);
            fail(Kind::cannot_read, which, error);
        }
        return old_of(std::move(file), which);
    }
    Old old_of(platform::File file, Which which) {
        platform::ErrorCode error = 0;
        const platform::FileIdentity identity = fs_.identity(file, error);
        if (error) fail(Kind::cannot_read, which, error);
        is_input(identity, which);
        return {std::move(file), identity};
    }

    // Whether the files `a` and `b` hold the same bytes; one that cannot be read stops the run.
    bool same_bytes(const std::filesystem::path& a, const std::filesystem::path& b, Which which) {
        platform::ErrorCode error = 0;
        const bool same = fs_.same_contents(a, b, error);
        if (error) fail(Kind::cannot_read, which, error);
        return same;
    }

    void write(std::span<const std::uint8_t> bytes) {
        if (const platform::ErrorCode e = fs_.write(temporary_.file, bytes))
            fail(Kind::cannot_write, Which::output, e);
    }

    void make_temporary() {
        for (unsigned attempt = 0;; ++attempt) {
            const std::filesystem::path name = temporary_name(plan_.output, "new");
            platform::ErrorCode error = 0;
            temporary_.file = fs_.create_temporary(name, error);
            if (temporary_.file.is_open()) {
                temporary_.name = name;
                temporary_.own = fs_.identity(temporary_.file, error);
                if (error) fail(Kind::cannot_create, Which::output, error);
                return;
            }
            if (!platform::name_taken(error) || attempt > 100)
                fail(Kind::cannot_create, Which::output, error);
        }
    }

    // The temporary file takes the first `length` bytes of `from`, a file whose identity must
    // stay `identity` while it is copied.
    void copy_into_temporary(const platform::File& from, const platform::FileIdentity& identity,
                             std::uint64_t length) {
        const platform::ErrorCode e = fs_.append(temporary_.file, from, length);
        platform::ErrorCode error = 0;
        const platform::FileIdentity now = fs_.identity(from, error);
        if (error) fail(Kind::cannot_read, Which::output, error);
        if (e == platform::end_of_file || !now.same_bytes(identity))
            fail(Kind::changed, Which::output);
        if (e) fail(Kind::cannot_write, Which::output, e);
    }

    // The new output differs from the old one from here on (or there is none). Before any file
    // is made, a folder in which the run could not even remove its own files again (append-only,
    // immutable) stops the run.
    void differ() {
        differs_ = true;
        if (plan_.check_only) return;
        if (const platform::ErrorCode e = fs_.can_remove_files())
            fail(Kind::cannot_replace, Which::output, e);
        make_temporary();
        if (written_ > 0) copy_into_temporary(old_->file, compared_, written_);
    }

    // The new output, which is the old output as it was compared, is wanted after all (the
    // output changed meanwhile): its bytes come from the file the run still holds.
    void recover_temporary() {
        platform::ErrorCode error = 0;
        if (!old_ || !fs_.identity(old_->file, error).same_bytes(compared_) || error)
            fail(Kind::changed, Which::output);
        make_temporary();
        copy_into_temporary(old_->file, compared_, compared_.size);
        if (const platform::ErrorCode c = fs_.close(temporary_.file))
            fail(Kind::cannot_write, Which::output, c);
    }

    // ---- Step 1: what stopped runs left --------------------------------------------------

    void resolve_leftovers() {
        const std::vector<std::filesystem::path> leftovers =
            fs_.unheld([&](const std::filesystem::path& name) {
                return name != temporary_.name && is_temporary_of(name, plan_.output);
            });
        for (const std::filesystem::path& name : leftovers) resolve_leftover(name);
    }

    // The note of the leftover `name`, if the record has one.
    const Note* note_of(const std::filesystem::path& name) const {
        if (!record_) return nullptr;
        const std::string unique = unique_part(name, plan_.output);
        const auto it = std::find_if(record_->notes.begin(), record_->notes.end(),
                                     [&](const Note& n) { return n.unique == unique; });
        return it == record_->notes.end() ? nullptr : &*it;
    }

    // Whether the run whose notes the record holds landed: its own file is the output now.
    bool noted_run_landed() const {
        const platform::Entry output = fs_.entry(plan_.output);
        return std::any_of(record_->notes.begin(), record_->notes.end(), [&](const Note& n) {
            return n.kind == Note::Kind::own && output.kind == EntryKind::file &&
                   output.identity.same_file(n.identity);
        });
    }

    void resolve_leftover(const std::filesystem::path& name) {
        const platform::Entry leftover = fs_.entry(name);
        if (leftover.kind != EntryKind::file) return;
        if (held_elsewhere(name, leftover.identity)) {
            (void)fs_.remove(name);
            return;
        }
        const Note* note = note_of(name);
        if (note && note->kind == Note::Kind::own && leftover.identity.same_file(note->identity)) {
            (void)fs_.remove(name);
            return;
        }
        if (note && note->kind == Note::Kind::older_backup &&
            leftover.identity.same_bytes(note->identity)) {
            put_back_older_backup(name);
            return;
        }
        // A run's own new file that no note speaks of was never exchanged, since notes come
        // first; unless the record that would hold the note cannot be read.
        const bool own_unnoted = !note && (record_ || record_absent_) &&
                                 name.native().ends_with(temporary_name_ending("new"));
        if (own_unnoted) {
            (void)fs_.remove(name);
            return;
        }
        (void)keep(name, leftover.identity, nullptr, Kept::Why::left_by_a_run);
    }

    static std::filesystem::path::string_type temporary_name_ending(std::string_view role) {
        const std::string ending = "." + std::string(role) + std::string(temporary_suffix);
        return std::filesystem::path(ending).native();
    }

    // Whether the bytes of `name` are under the output or the backup name too.
    bool held_elsewhere(const std::filesystem::path& name, const platform::FileIdentity& id) {
        for (const std::filesystem::path* other : {&plan_.output, &plan_.backup}) {
            const platform::Entry e = fs_.entry(*other);
            if (e.kind != EntryKind::file) continue;
            if (e.identity.same_bytes(id)) return true;
            platform::ErrorCode ignored = 0;
            if (e.identity.size == id.size && fs_.same_contents(name, *other, ignored)) return true;
        }
        return false;
    }

    // An older backup that a stopped run set aside: back under the backup name when that run
    // did not land (the backup then holds the output's bytes, or nothing); released when it did.
    void put_back_older_backup(const std::filesystem::path& name) {
        if (noted_run_landed()) {
            (void)fs_.remove(name);
            return;
        }
        if (fs_.rename(name, plan_.backup) != 0)
            (void)keep(name, fs_.entry(name).identity, nullptr, Kept::Why::left_by_a_run);
        backup_identity_ = fs_.entry(plan_.backup).identity;
    }

    // ---- Step 5: what the user made ------------------------------------------------------

    // Whether a copy of `name` (identity `id`) is in the kept folder already.
    bool kept_already(const std::filesystem::path& name, const platform::FileIdentity& id,
                      const std::vector<std::filesystem::path>& taken) {
        return std::any_of(taken.begin(), taken.end(), [&](const std::filesystem::path& k) {
            const std::filesystem::path path = plan_.kept_folder / k;
            const platform::Entry e = fs_.entry(path);
            return e.kind == EntryKind::file &&
                   (e.identity.same_file(id) ||
                    (e.identity.size == id.size && same_bytes(path, name, Which::output)));
        });
    }

    // Keeps a file in the kept folder under a name of its own, said as `why` (with check_only,
    // only said): `open`, the file `id` that the run holds under `name`, linked there (copied
    // where the file system cannot link); or, when there is no `open` (a leftover), `name` moved
    // there. False when the file under `name` changed while it was kept: to be looked at again.
    bool keep(const std::filesystem::path& name, const platform::FileIdentity& id,
              const platform::File* open, Kept::Why why) {
        const std::vector<std::filesystem::path> taken = fs_.names(plan_.kept_folder);
        if (kept_already(name, id, taken)) {
            if (!open && !plan_.check_only) (void)fs_.remove(name);
            return true;
        }
        const std::filesystem::path& stem_of =
            why == Kept::Why::edited_backup ? plan_.backup : plan_.output;
        const std::filesystem::path to =
            plan_.kept_folder / kept_name(stem_of, fs_.local_time(id.modified), taken);
        if (!plan_.check_only) {
            const Which which = why == Kept::Why::edited_backup ? Which::backup : Which::output;
            if (const platform::ErrorCode m = fs_.make_folder(plan_.kept_folder))
                fail(Kind::cannot_keep_copy, which, m);
            if (!open) {
                if (const platform::ErrorCode e = fs_.rename(name, to))
                    fail(Kind::cannot_keep_copy, which, e);
            } else if (!link_or_copy(*open, name, id, to, which)) {
                return false;
            }
        }
        kept_.push_back({why, to});
        return true;
    }

    // `to` becomes a second name of `file`, the file `id` under `name`, or a copy of it; false
    // when what it would hold is not that file's bytes (Windows links by name; a save in place
    // may come during a copy).
    bool link_or_copy(const platform::File& file, const std::filesystem::path& name,
                      const platform::FileIdentity& id, const std::filesystem::path& to,
                      Which which) {
        platform::ErrorCode error = fs_.link(file, name, to);
        if (!error) {
            if (fs_.entry(to).identity.same_bytes(id)) return true;
            (void)fs_.remove(to);
            return false;
        }
        if (!platform::Folder::cannot_link(error)) fail(Kind::cannot_keep_copy, which, error);
        error = fs_.copy(file, to);
        if (error) fail(Kind::cannot_keep_copy, which, error);
        fs_.forget_name(to);
        bool holds = false;
        try {
            holds = copy_holds(file, id, to, name, which);
        } catch (const OutputError&) {
            (void)fs_.remove(to);
            throw;
        }
        if (!holds) (void)fs_.remove(to);
        return holds;
    }

    // Whether `copy`, made from `file` (the file `id`, under `name` when it was opened), holds its
    // bytes: the file is as it was, and where `name` still leads to it, the copy's bytes are
    // those under `name` (a save in place may come during the copy, and FAT keeps times to 2
    // seconds). Where another file has taken the name since, the one held was left as it was.
    bool copy_holds(const platform::File& file, const platform::FileIdentity& id,
                    const std::filesystem::path& copy, const std::filesystem::path& name,
                    Which which) {
        platform::ErrorCode error = 0;
        const platform::FileIdentity now = fs_.identity(file, error);
        if (error) fail(Kind::cannot_read, which, error);
        if (!now.same_bytes(id)) return false;
        const platform::Entry under = fs_.entry(name);
        if (under.kind == EntryKind::unknown) fail(Kind::cannot_read, which, under.error);
        if (under.kind != EntryKind::file || !under.identity.same_file(id)) return true;
        return same_bytes(copy, name, which);
    }

    // The files of the user that replacing `current` (the file under the output name, as the
    // run holds it) would lose, kept first: the output when it is not as the last landing left
    // it, the backup likewise. `untouched`: `current` is the old output as compared. False when
    // one changed while it was kept.
    bool keep_what_the_user_made(const Old& current, bool untouched) {
        const Compared c = compared_view();
        bool output_users = !untouched;
        if (untouched) {
            output_users = c.output_provenance == Provenance::changed ||
                           (c.output_provenance == Provenance::unknown && judged_.output_is_users);
        }
        const Kept::Why why = untouched ? Kept::Why::edited_output : Kept::Why::saved_during_run;
        if (output_users && !keep(plan_.output, current.identity, &current.file, why)) return false;
        const platform::Entry backup = fs_.entry(plan_.backup);
        if (backup.kind != EntryKind::file || backup.identity.same_file(current.identity))
            return true;
        const Provenance p =
            provenance_of(record_ ? record_->backup : std::nullopt, backup.identity);
        if (p != Provenance::changed && (p != Provenance::unknown || !judged_.backup_is_users))
            return true;
        platform::ErrorCode error = 0;
        const platform::File file = fs_.open_for_reading(plan_.backup, error);
        if (!file.is_open()) fail(Kind::cannot_read, Which::backup, error);
        return keep(plan_.backup, backup.identity, &file, Kept::Why::edited_backup);
    }

    Compared compared_view() const {
        Compared c;
        c.output_identity = compared_;
        c.output_provenance =
            old_ ? provenance_of(record_ ? record_->output : std::nullopt, compared_)
                 : Provenance::none;
        return c;
    }

    // ---- Steps 6 to 10 -------------------------------------------------------------------

    // Under the lock: the new output takes the output name, the old one the backup name. The
    // output may have changed since it was compared (another program saved it): then the file
    // now under its name is the one to keep.
    OutputOutcome settle() {
        for (int attempt = 0;; ++attempt) {
            const platform::Entry now = fs_.entry(plan_.output);
            must_be_replaceable(now, Which::output);
            const bool untouched =
                old_ && now.kind == EntryKind::file && now.identity.same_bytes(compared_);
            if (!untouched && !temporary_.made()) recover_temporary();
            if (now.kind == EntryKind::absent) {
                if (land_where_none(attempt)) return OutputOutcome::written;
                continue;
            }
            if (untouched ? same_ : same_bytes(temporary_.name, plan_.output, Which::output))
                return OutputOutcome::unchanged;
            if (now.read_only) fail(Kind::read_only, Which::output);
            if (replace(untouched, attempt)) return OutputOutcome::replaced_with_backup;
        }
    }

    // No output: the new one takes the name, unless another came meanwhile. An interruption
    // no longer removes it (on Windows the handler's handle of it would keep it from being
    // renamed); a kill from here leaves it to the next run.
    bool land_where_none(int attempt) {
        fs_.forget_name(temporary_.name);
        const platform::ErrorCode error = fs_.rename_no_replace(temporary_.name, plan_.output);
        if (!error) {
            temporary_.landed = true;
            return true;
        }
        if (!platform::name_taken(error) || attempt >= 3)
            fail(step_fault(fs_, plan_.output, Which::output, Kind::cannot_replace, error));
        return false;
    }

    // Keeps the output as the backup and puts the new one in its place; false when the output
    // changed meanwhile and it is all to be done again.
    bool replace(bool untouched, int attempt) {
        if (attempt >= 4) fail(Kind::changed, Which::output);
        // The file under the output name now, to be kept as the backup: the old output as
        // compared, still open, or what another program saved there since.
        std::optional<Old> saved;
        if (!untouched) saved = open_old(plan_.output, Which::output, true);
        // Closed for a try that the output's change stopped: opened again.
        if (untouched && !old_->file.is_open())
            old_->file = open_old(plan_.output, Which::output, true).file;
        Old& current = untouched ? *old_ : *saved;
        if (!keep_what_the_user_made(current, untouched)) return false;
        const platform::Entry backup = fs_.entry(plan_.backup);
        must_be_replaceable(backup, Which::backup);
        // The backup is the old output already (a kill between two steps of an earlier run).
        const bool backup_is_old =
            backup.kind == EntryKind::file && backup.identity.same_file(current.identity);
        const std::filesystem::path second = temporary_name(plan_.output, "second");
        const std::filesystem::path aside = temporary_name(plan_.output, "aside");
        note_landing(backup.kind == EntryKind::file && !backup_is_old ? backup.identity
                                                                      : platform::FileIdentity{},
                     {second, aside});
        if (!backup_is_old && !make_second(current, second)) return false;
        return swap_in(current, backup, backup_is_old, second, aside);
    }

    // Step 6: the record notes T and the names that may hold the older backup (`older`, none
    // when there is none to set aside). A record that cannot be written (another user's, in a
    // shared folder) leaves them unnoted: the next run then keeps what it cannot tell apart.
    void note_landing(const platform::FileIdentity& older,
                      std::initializer_list<std::filesystem::path> holders) {
        Record notes = record_ ? *record_ : Record{};
        notes.folder = folder_;
        notes.notes = {
            {Note::Kind::own, unique_part(temporary_.name, plan_.output), temporary_.own}};
        for (const std::filesystem::path& holder : holders) {
            if (older.file == 0) break;
            notes.notes.push_back(
                {Note::Kind::older_backup, unique_part(holder, plan_.output), older});
        }
        record_written_ = fs_.write_small(plan_.record, format_record(notes)) == 0;
    }

    // Step 7: `second` becomes a second name of the old output's open file, or a copy of it;
    // false when a save changed the output while it was copied.
    bool make_second(const Old& current, const std::filesystem::path& second) {
        platform::ErrorCode error = fs_.link(current.file, plan_.output, second);
        if (!error) {
            fs_.register_name(second, {}, current.identity);
            return true;
        }
        if (!platform::Folder::cannot_link(error))
            fail(step_fault(fs_, plan_.backup, Which::backup, Kind::backup_cannot_keep, error));
        error = fs_.copy(current.file, second);
        if (error)
            fail(step_fault(fs_, plan_.backup, Which::backup, Kind::backup_cannot_keep, error));
        const platform::Entry copied = fs_.entry(second);
        if (copied.kind != EntryKind::file) {
            drop_second(second);
            fail(Kind::backup_cannot_keep, Which::backup, copied.error);
        }
        fs_.register_name(second, copied.identity, {});
        bool holds = false;
        try {
            holds = copy_holds(current.file, current.identity, second, plan_.output, Which::output);
        } catch (const OutputError&) {
            drop_second(second);
            throw;
        }
        if (!holds) drop_second(second);
        return holds;
    }

    // Steps 8 to 10, with interruptions held off while the older backup is under a temporary
    // name only.
    bool swap_in(Old& current, const platform::Entry& backup, bool backup_is_old,
                 const std::filesystem::path& second, const std::filesystem::path& aside) {
        const bool had_backup = backup.kind == EntryKind::file && !backup_is_old;
        std::optional<OutputFault> fault;
        bool again = false;
        std::filesystem::path older;  // where the older backup is once the output has landed
        fs_.with_interruptions_held([&] {
            if (backup_is_old) {
                (void)fs_.close(current.file);
                again = !replace_output(current, fault);
                return;
            }
            const std::optional<std::filesystem::path> set_aside =
                back_up(had_backup, second, aside, fault);
            if (fault) return;
            (void)fs_.close(current.file);
            if (replace_output(current, fault)) {
                // Landed: the older backup may go, and an interruption from here removes it.
                older = set_aside.value_or(std::filesystem::path{});
                if (set_aside) fs_.register_name(*set_aside, {}, backup.identity);
                return;
            }
            again = !fault;
            undo_backup(set_aside, second, fault, true);
        });
        if (fault) fail(*fault);
        if (again) return false;
        release(current, older, had_backup ? backup.identity : platform::FileIdentity{});
        return true;
    }

    // Step 8: the backup becomes the old output; the name that holds the older backup now.
    std::optional<std::filesystem::path> back_up(bool had_backup,
                                                 const std::filesystem::path& second,
                                                 const std::filesystem::path& aside,
                                                 std::optional<OutputFault>& fault) {
        if (had_backup && !exchange_unsupported_) {
            const platform::ErrorCode e = fs_.exchange(second, plan_.backup);
            if (!e) {
                undone_ = false;
                return second;
            }
            exchange_unsupported_ = platform::Folder::exchange_unsupported(e);
            if (!exchange_unsupported_) {
                drop_second(second);
                fault = step_fault(fs_, plan_.backup, Which::backup, Kind::backup_cannot_keep, e);
                return std::nullopt;
            }
        }
        std::optional<std::filesystem::path> set_aside;
        if (had_backup) {
            const platform::ErrorCode e =
                retrying(plan_, [&] { return fs_.rename(plan_.backup, aside); });
            if (e) {
                drop_second(second);
                fault = step_fault(fs_, plan_.backup, Which::backup, Kind::backup_cannot_keep, e);
                return std::nullopt;
            }
            undone_ = false;
            set_aside = aside;
        }
        const platform::ErrorCode e = fs_.rename(second, plan_.backup);
        if (e) {
            fault = step_fault(fs_, plan_.backup, Which::backup, Kind::backup_cannot_keep, e);
            drop_second(second);
            undo_backup(set_aside, second, fault, false);
            return std::nullopt;
        }
        fs_.forget_name(second);
        return set_aside;
    }

    // Removes the backup name that step 8 made a second name of the old output. Renamed away
    // first: where another program holds the old output open (sharing delete), Windows keeps a
    // removed name taken until that program closes the file.
    void drop_backup_link() {
        const std::filesystem::path away = temporary_name(plan_.output, "second");
        if (fs_.rename(plan_.backup, away) == 0) {
            (void)fs_.remove(away);
        } else {
            (void)fs_.remove(plan_.backup);
        }
    }

    void drop_second(const std::filesystem::path& second) {
        fs_.forget_name(second);
        (void)fs_.remove(second);
    }

    // Undoes step 8: the backup holds the older backup again (`ours`: the backup name holds the
    // old output's second name that step 8 put there). When that cannot be, the older backup is
    // kept, and the fault says that the backup holds the current output.
    void undo_backup(const std::optional<std::filesystem::path>& set_aside,
                     const std::filesystem::path& second, std::optional<OutputFault>& fault,
                     bool ours) {
        platform::ErrorCode e = 0;
        if (set_aside && *set_aside == second) {
            e = fs_.exchange(second, plan_.backup);
            if (!e) drop_second(second);
        } else {
            if (ours) drop_backup_link();
            if (set_aside) e = fs_.rename_no_replace(*set_aside, plan_.backup);
        }
        if (!e) {
            undone_ = true;
            return;
        }
        if (!fault) fault = OutputFault{Kind::backup_cannot_keep, Which::backup, e, {}, false};
        fault->backup_replaced = ours;
        try {
            (void)keep(*set_aside, fs_.entry(*set_aside).identity, nullptr,
                       Kept::Why::left_by_a_run);
        } catch (const OutputError&) {
            // Left under its temporary name, noted: the next run puts it back.
        }
    }

    // Step 9: the new output takes the output name; false (and no fault) when the output
    // changed before it could, and the landing is to be done again.
    bool replace_output(const Old& current, std::optional<OutputFault>& fault) {
        if (!exchange_unsupported_) {
            const platform::ErrorCode e = fs_.exchange(temporary_.name, plan_.output);
            if (!e) {
                temporary_.landed = true;
                fs_.register_name(temporary_.name, {}, current.identity);
                return true;
            }
            exchange_unsupported_ = platform::Folder::exchange_unsupported(e);
            if (!exchange_unsupported_) {
                fault = step_fault(fs_, plan_.output, Which::output, Kind::cannot_replace, e, true);
                return false;
            }
        }
        // Without an exchange: the output must still be the file kept as the backup, at each try.
        // As where there is no output, T is no longer the interruption's to remove.
        fs_.forget_name(temporary_.name);
        bool changed = false;
        platform::ErrorCode unread = 0;
        const platform::ErrorCode e = retrying(
            plan_, [&] { return fs_.rename(temporary_.name, plan_.output); },
            [&] {
                const platform::Entry again = fs_.entry(plan_.output);
                unread = again.kind == EntryKind::unknown ? again.error : 0;
                changed =
                    again.kind != EntryKind::file || !again.identity.same_bytes(current.identity);
                return !changed;
            });
        if (unread) {
            fault = OutputFault{Kind::cannot_read, Which::output, unread, {}, false};
            return false;
        }
        if (changed) return false;
        if (e) {
            fault = step_fault(fs_, plan_.output, Which::output, Kind::cannot_replace, e, true);
            return false;
        }
        temporary_.landed = true;
        return true;
    }

    // Step 10: the names the landing made go; the old output's second name under T is kept
    // when it is another program's save that came in between.
    void release(const Old& current, const std::filesystem::path& older,
                 const platform::FileIdentity& older_identity) {
        if (!older.empty()) {
            fs_.register_name(older, {}, older_identity);
            // One that cannot be removed stays noted, for the next run to release.
            if (fs_.remove(older) != 0)
                unreleased_.push_back(
                    {Note::Kind::older_backup, unique_part(older, plan_.output), older_identity});
            fs_.forget_name(older);
        }
        if (exchange_unsupported_ || !temporary_.landed) return;
        const platform::Entry swapped = fs_.entry(temporary_.name);
        if (swapped.kind == EntryKind::file && !swapped.identity.same_bytes(current.identity)) {
            try {
                (void)keep(temporary_.name, swapped.identity, nullptr, Kept::Why::saved_during_run);
            } catch (const OutputError&) {
                // Left under the temporary name: the next run keeps it.
                return;
            }
        }
        (void)fs_.remove(temporary_.name);
    }

    // The record after a landing: the output and the backup as they are now, and notes only of
    // an older backup that could not be released (with the new output, which tells the next
    // run that it landed). One that cannot be written is removed, so that no later run takes the
    // new output for an edited one.
    void write_landed_record() {
        Record record;
        record.folder = folder_;
        if (!unreleased_.empty()) {
            record.notes = unreleased_;
            record.notes.push_back(
                {Note::Kind::own, unique_part(temporary_.name, plan_.output), temporary_.own});
        }
        const platform::Entry output = fs_.entry(plan_.output);
        const platform::Entry backup = fs_.entry(plan_.backup);
        if (output.kind == EntryKind::file) record.output = output.identity;
        if (backup.kind == EntryKind::file) record.backup = backup.identity;
        const std::filesystem::path& name = plan_.record;
        if (fs_.write_small(name, format_record(record)) != 0) (void)fs_.remove(name);
        record_written_ = false;
    }

    // ---- With check_only -----------------------------------------------------------------

    // What a run would do, changing nothing, and why it could not land.
    OutputOutcome check(const std::function<void()>& before_commit) {
        before_commit();
        const platform::Entry now = fs_.entry(plan_.output);
        must_be_replaceable(now, Which::output);
        if (const platform::ErrorCode e = fs_.can_add_files())
            fail(Kind::cannot_create, Which::output, e);
        if (now.kind == EntryKind::absent) {
            if (const platform::ErrorCode e = fs_.can_replace(plan_.output))
                fail(Kind::cannot_replace, Which::output, e);
            return OutputOutcome::written;
        }
        if (same_ && now.identity.same_bytes(compared_)) return OutputOutcome::unchanged;
        if (now.read_only) fail(Kind::read_only, Which::output);
        if (const platform::ErrorCode e = fs_.can_replace(plan_.output))
            fail(Kind::cannot_replace, Which::output, e);
        if (const platform::ErrorCode e = fs_.can_replace(plan_.backup))
            fail(Kind::backup_cannot_keep, Which::backup, e);
        const bool untouched = old_ && now.identity.same_bytes(compared_);
        if (untouched) {
            (void)keep_what_the_user_made(*old_, true);
        } else {
            (void)keep_what_the_user_made(open_old(plan_.output, Which::output, true), false);
        }
        return OutputOutcome::replaced_with_backup;
    }

    Fs& fs_;
    const LandingPlan& plan_;
    std::optional<platform::FolderLock> held_;
    platform::FileIdentity folder_;
    std::string record_bytes_;         // the record as it was read
    bool record_absent_ = false;       // there is no record file at all
    std::optional<Record> record_;     // the record, when it is one of this folder
    bool record_written_ = false;      // notes of this run are in it
    bool undone_ = true;               // no name of this run holds an older backup
    std::optional<Old> old_;           // the old output, open
    platform::FileIdentity compared_;  // the old output's identity, as it was opened
    std::optional<Old> backup_;        // the backup, open while the driver judges it
    std::optional<platform::FileIdentity> backup_identity_;
    Temporary<Fs> temporary_;
    Judged judged_;
    bool differs_ = false;  // the new output differs from the old one (or there is none)
    bool same_ = false;     // the new output is the old one, byte for byte
    bool exchange_unsupported_ = false;
    std::uint64_t written_ = 0;
    std::vector<std::uint8_t> buffer_;
    std::vector<Kept> kept_;
    std::vector<Note> unreleased_;  // older backups that could not be removed once landed
};

}  // namespace landing

}  // namespace program
