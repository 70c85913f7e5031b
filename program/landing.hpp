// The landing of an output: the new bytes go to a temporary file of the run's own, then take the
// output name in an order that is sound at every step. A kill or a failure at any step leaves
// the output being replaced under the output name, the backup name or both, and a complete file
// under the output name; a save by another program during the landing ends under the output or
// the backup name (where the system cannot exchange two names in one step, a save between the
// last check and the rename is lost). One function over the folder's primitives, so that a test
// can stand in for the system and fail or stop at any call.
#pragma once

#include <chrono>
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
#include "program/output_file.hpp"

namespace program {

// The folder's primitives as the landing uses them, on the real system.
class SystemFolder {
  public:
    explicit SystemFolder(const platform::Folder& folder) : folder_(folder) {}

    platform::Entry entry(const std::filesystem::path& name) { return folder_.entry(name); }
    platform::File open_for_reading(const std::filesystem::path& name, platform::ErrorCode& e) {
        return folder_.open_for_reading(name, e);
    }
    platform::File create_temporary(const std::filesystem::path& name, platform::ErrorCode& e) {
        return folder_.create_temporary(name, e);
    }
    void forget_temporary() { platform::Folder::forget_temporary(); }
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
    platform::FileIdentity identity(const platform::File& file) { return file.identity(); }
    void remove_unheld(const std::function<bool(const std::filesystem::path&)>& is_leftover) {
        folder_.remove_unheld(is_leftover);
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
    bool same_contents(const std::filesystem::path& a, const std::filesystem::path& b) {
        return folder_.same_contents(a, b);
    }
    bool held_by_another_program(const std::filesystem::path& name) {
        return folder_.held_by_another_program(name);
    }
    platform::ErrorCode can_add_files() { return folder_.can_add_files(); }
    // Whether the lock was had (or cannot be had on this file system) within the bound.
    std::optional<platform::FolderLock> lock(std::chrono::milliseconds notice,
                                             std::chrono::milliseconds limit,
                                             const std::function<void()>& on_wait) {
        std::optional<platform::FolderLock> held;
        held.emplace(folder_, notice, limit, on_wait);
        if (held->timed_out()) held.reset();
        return held;
    }

  private:
    const platform::Folder& folder_;
};

// What a landing needs to know beyond its bytes.
struct LandingPlan {
    std::filesystem::path output;
    std::filesystem::path backup;
    // The inputs' identities: an output that is one of them is refused, naming it.
    std::vector<std::pair<platform::FileIdentity, std::u8string_view>> inputs;
    // Waiting for another run in the folder: `on_wait` after `notice`, gives up after `limit`.
    std::chrono::milliseconds notice{1000};
    std::chrono::milliseconds limit{60000};
    std::function<void()> on_wait = [] {};
    // How long a file that another program holds for a moment is waited for (Windows).
    int retries = 20;
    std::chrono::milliseconds retry_pause{100};
    // Looks at the old output once it has been compared, while the landing still holds it open
    // and before anything is changed: the file, its identity when it was opened, and whether it
    // held the new output byte for byte (the change list reads it).
    std::function<void(const platform::File&, const platform::FileIdentity&, bool same)>
        inspect_old = {};
    // Compares and tells what a run would do, changing nothing: no temporary file, no lock, no
    // backup, no leftover removed.
    bool check_only = false;
};

namespace landing {

// Temporary files are named "<output>.<unique>.palette-gen.tmp", so that a run knows the
// leftovers of runs that were stopped before they could remove their own.
inline constexpr std::string_view temporary_suffix = ".palette-gen.tmp";

bool is_temporary_of(const std::filesystem::path& name, const std::filesystem::path& output);
// A name no other run uses at the same time: the process ID, a clock reading and a count.
std::filesystem::path temporary_name(const std::filesystem::path& output);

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

// The old output as the run compared it: the open file and its identity then.
struct Old {
    platform::File file;
    platform::FileIdentity identity;
};

// Opens the output as it is now, to compare or to keep; an output that exists but cannot be read
// stops the run.
template <class Fs, class IsInput>
Old old_of(Fs& fs, platform::File file, OutputFault::Which which, const IsInput& is_input) {
    const platform::FileIdentity identity = fs.identity(file);
    // The system could not say what the file is.
    if (identity == platform::FileIdentity{}) fail(OutputFault::Kind::cannot_read, which);
    is_input(identity, which);
    return {std::move(file), identity};
}
template <class Fs, class IsInput>
Old open_old(Fs& fs, const std::filesystem::path& name, OutputFault::Which which,
             const IsInput& is_input) {
    platform::ErrorCode error = 0;
    platform::File file = fs.open_for_reading(name, error);
    if (!file.is_open()) fail(OutputFault::Kind::cannot_read, which, error);
    return old_of(fs, std::move(file), which, is_input);
}

// The temporary file of this run: removed unless it landed.
template <class Fs>
struct Temporary {
    Fs& fs;
    std::filesystem::path name;
    platform::File file;
    bool registered = false;
    bool landed = false;

    explicit Temporary(Fs& folder) : fs(folder) {}
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
    ~Temporary() {
        (void)fs.close(file);
        forget();
        if (!landed && !name.empty()) (void)fs.remove(name);
    }
    bool made() const { return !name.empty(); }
    // It is about to take another name: an interruption must not remove that.
    void forget() {
        if (registered) fs.forget_temporary();
        registered = false;
    }
};

template <class Fs>
std::optional<platform::FolderLock> lock(Fs& fs, const LandingPlan& plan) {
    auto held = fs.lock(plan.notice, plan.limit, plan.on_wait);
    if (!held) fail(OutputFault::Kind::lock_timed_out, OutputFault::Which::output);
    return held;
}

// Renames, waiting for a program that holds a file for a moment (a stage editor may, on
// Windows).
template <class Rename>
platform::ErrorCode retrying(const LandingPlan& plan, const Rename& rename) {
    for (int attempt = 0;; ++attempt) {
        const platform::ErrorCode error = rename();
        if (!platform::held_for_a_moment(error) || attempt >= plan.retries) return error;
        std::this_thread::sleep_for(plan.retry_pause);
    }
}

// Why a replacement of `name` failed, in the user's terms.
template <class Fs>
OutputFault replace_fault(Fs& fs, const std::filesystem::path& name, OutputFault::Which which,
                          OutputFault::Kind otherwise, platform::ErrorCode error) {
    if (fs.entry(name).read_only) return {OutputFault::Kind::read_only, which, 0, {}, false};
    if ((platform::access_denied(error) || platform::held_for_a_moment(error)) &&
        fs.held_by_another_program(name)) {
        return {OutputFault::Kind::in_use, which, 0, {}, false};
    }
    return {otherwise, which, error, {}, false};
}

// The backup becomes the old output: a second name of the file that was opened (or a copy of it
// where the file system cannot link), which then takes the backup name. The output name holds
// the old output throughout. Nothing to do when the backup is that file already (as a kill
// between two steps of an earlier run can leave).
template <class Fs>
void keep_backup(Fs& fs, const LandingPlan& plan, const Old& old) {
    using Which = OutputFault::Which;
    const platform::Entry backup = fs.entry(plan.backup);
    must_be_replaceable(backup, Which::backup);
    if (backup.kind == platform::Entry::Kind::file && backup.identity.same_file(old.identity))
        return;
    const std::filesystem::path second = temporary_name(plan.output);
    platform::ErrorCode error = fs.link(old.file, plan.output, second);
    if (error && platform::Folder::cannot_link(error)) error = fs.copy(old.file, second);
    if (error) fail(OutputFault::Kind::backup_cannot_keep, Which::backup, error);
    // Traded with the old backup where the system can, rather than renamed over it: a rename
    // that replaces a file makes some file systems write the renamed one to disk first.
    if (backup.kind == platform::Entry::Kind::file) {
        error = fs.exchange(second, plan.backup);
        if (!error) {
            (void)fs.remove(second);
            return;
        }
    }
    if (backup.kind != platform::Entry::Kind::file || platform::Folder::exchange_unsupported(error))
        error = retrying(plan, [&] { return fs.rename(second, plan.backup); });
    if (error) {
        (void)fs.remove(second);
        fail(replace_fault(fs, plan.backup, Which::backup, OutputFault::Kind::backup_cannot_keep,
                           error));
    }
}

// One landing, in the order that keeps every step sound. The new bytes are compared with the old
// output as they come and nothing is written while they are equal; at the first difference the
// temporary file takes the equal part, copied from the old output, and then the rest.
template <class Fs>
class Landing {
  public:
    using Kind = OutputFault::Kind;
    using Which = OutputFault::Which;

    // Looks at what stands under the output and the backup names, and opens the old output as
    // it is before anything changes it (a link changes its status time).
    Landing(Fs& fs, const LandingPlan& plan) : fs_(fs), plan_(plan), temporary_(fs) {
        const platform::Entry entry = fs_.entry(plan_.output);
        must_be_replaceable(entry, Which::output);
        const platform::Entry backup = fs_.entry(plan_.backup);
        must_be_replaceable(backup, Which::backup);
        if (backup.kind == platform::Entry::Kind::file) is_input(backup.identity, Which::backup);
        if (entry.kind != platform::Entry::Kind::file) return;
        old_ = open_old(fs_, plan_.output, Which::output,
                        [&](const auto& id, Which w) { is_input(id, w); });
        compared_ = old_->identity;
    }

    // The sink of the new output's bytes.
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

    OutputOutcome commit(const std::function<void()>& before_commit) {
        same_ = !differs_ && old_ && written_ == compared_.size;
        // A new output that is the start of the old one: those bytes are all it holds.
        if (!differs_ && !same_) differ();
        if (old_ && plan_.inspect_old) plan_.inspect_old(old_->file, compared_, same_);
        // Let go of, so that no other run waits for this one to close it (Windows).
        if (old_) (void)fs_.close(old_->file);
        if (plan_.check_only) return check(before_commit);
        const auto held = lock(fs_, plan_);
        if (temporary_.made()) {
            if (const platform::ErrorCode e = fs_.close(temporary_.file))
                fail(Kind::cannot_write, Which::output, e);
        }
        before_commit();
        fs_.remove_unheld([&](const std::filesystem::path& name) {
            return name != temporary_.name && is_temporary_of(name, plan_.output);
        });
        return settle();
    }

  private:
    template <class Identity>
    void is_input(const Identity& id, Which which) const {
        for (const auto& [input, name] : plan_.inputs) {
            if (input.same_file(id)) fail({Kind::same_as_input, which, 0, name, false});
        }
    }

    void write(std::span<const std::uint8_t> bytes) {
        if (const platform::ErrorCode e = fs_.write(temporary_.file, bytes))
            fail(Kind::cannot_write, Which::output, e);
    }

    // Made under the folder lock, unless the caller holds it, so that no run that removes
    // leftovers can find it not yet held.
    void make_temporary(bool locked) {
        const auto held = locked ? std::optional<platform::FolderLock>{} : lock(fs_, plan_);
        for (unsigned attempt = 0;; ++attempt) {
            const std::filesystem::path name = temporary_name(plan_.output);
            platform::ErrorCode error = 0;
            temporary_.file = fs_.create_temporary(name, error);
            if (temporary_.file.is_open()) {
                temporary_.name = name;
                temporary_.registered = true;
                return;
            }
            if (!platform::name_taken(error) || attempt > 100)
                fail(Kind::cannot_create, Which::output, error);
        }
    }

    // The temporary file takes the first `length` bytes of `from`, an old output whose identity
    // must stay `identity` while it is copied.
    void copy(const platform::File& from, const platform::FileIdentity& identity,
              std::uint64_t length) {
        const platform::ErrorCode e = fs_.append(temporary_.file, from, length);
        if (e == platform::end_of_file || !fs_.identity(from).same_bytes(identity))
            fail(Kind::changed, Which::output);
        if (e) fail(Kind::cannot_write, Which::output, e);
    }

    // The new output differs from the old one from here on (or there is none).
    void differ() {
        differs_ = true;
        if (plan_.check_only) return;
        make_temporary(false);
        if (written_ > 0) copy(old_->file, compared_, written_);
    }

    // The new output, which is the old output as it was compared, is wanted after all (the
    // output changed meanwhile): its bytes come from that file, under the output or the backup
    // name still.
    void recover_temporary() {
        for (const std::filesystem::path* name : {&plan_.output, &plan_.backup}) {
            const platform::Entry e = fs_.entry(*name);
            if (e.kind != platform::Entry::Kind::file || !e.identity.same_bytes(compared_))
                continue;
            platform::ErrorCode error = 0;
            const platform::File from = fs_.open_for_reading(*name, error);
            if (!from.is_open()) continue;
            make_temporary(true);
            copy(from, compared_, compared_.size);
            if (const platform::ErrorCode c = fs_.close(temporary_.file))
                fail(Kind::cannot_write, Which::output, c);
            return;
        }
        fail(Kind::changed, Which::output);
    }

    // What a run would do: change nothing, and say why it could not land.
    OutputOutcome check(const std::function<void()>& before_commit) {
        before_commit();
        const platform::Entry now = fs_.entry(plan_.output);
        must_be_replaceable(now, Which::output);
        if (now.kind == platform::Entry::Kind::absent) {
            if (const platform::ErrorCode e = fs_.can_add_files())
                fail(Kind::cannot_create, Which::output, e);
            return OutputOutcome::written;
        }
        if (same_ && now.identity == compared_) return OutputOutcome::unchanged;
        if (now.read_only) fail(Kind::read_only, Which::output);
        if (const platform::ErrorCode e = fs_.can_add_files())
            fail(Kind::cannot_create, Which::output, e);
        return OutputOutcome::replaced_with_backup;
    }

    // Under the lock: the new output takes the output name, the old one the backup name. The
    // output may have changed since it was compared (another run, a save by another program):
    // then the file now under its name is the one to compare and keep.
    OutputOutcome settle() {
        for (int attempt = 0;; ++attempt) {
            const platform::Entry now = fs_.entry(plan_.output);
            must_be_replaceable(now, Which::output);
            const bool untouched = old_ && now.identity == compared_;
            if (!untouched && !temporary_.made()) recover_temporary();
            if (now.kind == platform::Entry::Kind::absent) {
                if (land_where_none(attempt)) return OutputOutcome::written;
                continue;
            }
            if (untouched ? same_ : fs_.same_contents(temporary_.name, plan_.output))
                return OutputOutcome::unchanged;
            if (now.read_only) fail(Kind::read_only, Which::output);
            if (replace(attempt)) return OutputOutcome::replaced_with_backup;
        }
    }

    // No output: the new one takes the name, unless another came meanwhile.
    bool land_where_none(int attempt) {
        temporary_.forget();
        const platform::ErrorCode error = fs_.rename_no_replace(temporary_.name, plan_.output);
        if (!error) {
            temporary_.landed = true;
            return true;
        }
        if (!platform::name_taken(error) || attempt >= 3)
            fail({Kind::cannot_replace, Which::output, error, {}, backup_replaced_});
        return false;
    }

    // Keeps the output as the backup and puts the new one in its place; false when the output
    // changed meanwhile and it is to be done again.
    bool replace(int attempt) {
        // Linked through its descriptor, the file is the one the run opened, whatever happens to
        // its name meanwhile. A name that another program renames a file onto may be missing
        // for a moment: then once more.
        platform::ErrorCode opened = 0;
        platform::File file = fs_.open_for_reading(plan_.output, opened);
        if (!file.is_open() && platform::name_missing(opened) && attempt < 3) return false;
        if (!file.is_open()) fail(Kind::cannot_read, Which::output, opened);
        Old current = old_of(fs_, std::move(file), Which::output,
                             [&](const auto& id, Which w) { is_input(id, w); });
        keep_backup(fs_, plan_, current);
        backup_replaced_ = true;
        const platform::FileIdentity kept = current.identity;
        (void)fs_.close(current.file);

        // The new output and the old one trade names in one step; the old one, now under the
        // temporary name, is the backup's file, or else a save by another program that came
        // meanwhile, which then becomes the backup.
        temporary_.forget();
        platform::ErrorCode error = fs_.exchange(temporary_.name, plan_.output);
        if (!error) {
            temporary_.landed = true;
            const platform::Entry swapped = fs_.entry(temporary_.name);
            // A rename onto another name of the same file does nothing: the name is removed
            // after it all the same.
            if (swapped.kind == platform::Entry::Kind::file && !swapped.identity.same_file(kept))
                (void)fs_.rename(temporary_.name, plan_.backup);
            (void)fs_.remove(temporary_.name);
            return true;
        }
        if (!platform::Folder::exchange_unsupported(error))
            fail({Kind::cannot_replace, Which::output, error, {}, backup_replaced_});
        // Without an exchange: the output must still be the file kept as the backup, then the
        // new output replaces it.
        const platform::Entry again = fs_.entry(plan_.output);
        if (again.kind == platform::Entry::Kind::file && !again.identity.same_file(kept) &&
            attempt < 3) {
            return false;
        }
        error = retrying(plan_, [&] { return fs_.rename(temporary_.name, plan_.output); });
        if (error) {
            OutputFault fault =
                replace_fault(fs_, plan_.output, Which::output, Kind::cannot_replace, error);
            fault.backup_replaced = true;
            fail(fault);
        }
        temporary_.landed = true;
        return true;
    }

    Fs& fs_;
    const LandingPlan& plan_;
    std::optional<Old> old_;
    platform::FileIdentity compared_;  // the old output's, as it was opened
    Temporary<Fs> temporary_;
    bool differs_ = false;  // the new output differs from the old one (or there is none)
    bool same_ = false;     // the new output is the old one, byte for byte
    bool backup_replaced_ = false;
    std::uint64_t written_ = 0;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace landing

// Writes the output as `produce` hands it to the sink, compares it with the old output as it
// goes, and lands it (see above): the old output, when it differed, kept under the backup name.
template <class Fs>
OutputOutcome land(Fs& fs, const LandingPlan& plan,
                   const std::function<void(const formats::ByteSink&)>& produce,
                   const std::function<void()>& before_commit) {
    landing::Landing<Fs> landing(fs, plan);
    produce([&](std::span<const std::uint8_t> bytes) { landing.take(bytes); });
    return landing.commit(before_commit);
}

}  // namespace program
