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
Old open_old(Fs& fs, const LandingPlan& plan, const IsInput& is_input) {
    platform::ErrorCode error = 0;
    platform::File file = fs.open_for_reading(plan.output, error);
    if (!file.is_open()) fail(OutputFault::Kind::cannot_read, OutputFault::Which::output, error);
    const platform::FileIdentity identity = fs.identity(file);
    // The system could not say what the file is.
    if (identity == platform::FileIdentity{})
        fail(OutputFault::Kind::cannot_read, OutputFault::Which::output);
    is_input(identity, OutputFault::Which::output);
    return {std::move(file), identity};
}

// The temporary file of this run: removed unless it landed.
template <class Fs>
struct Temporary {
    Fs& fs;
    std::filesystem::path name;
    platform::File file;
    bool registered = false;
    bool landed = false;

    ~Temporary() {
        (void)fs.close(file);
        if (registered) fs.forget_temporary();
        if (!landed && !name.empty()) (void)fs.remove(name);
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

// The backup becomes the old output: a second name of the file that was compared (or a copy of
// it where the file system cannot link), which then takes the backup name. The output name
// holds the old output throughout. Nothing to do when the backup is that file already (as a
// kill between two steps of an earlier run can leave).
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
    error = retrying(plan, [&] { return fs.rename(second, plan.backup); });
    if (error) {
        (void)fs.remove(second);
        fail(replace_fault(fs, plan.backup, Which::backup, OutputFault::Kind::backup_cannot_keep,
                           error));
    }
}

}  // namespace landing

// Writes the output as `produce` hands it to the sink, compares it with the old output as it
// goes, and lands it (see above): the old output, when it differed, kept under the backup name.
template <class Fs>
OutputOutcome land(Fs& fs, const LandingPlan& plan,
                   const std::function<void(const formats::ByteSink&)>& produce,
                   const std::function<void()>& before_commit) {
    using namespace landing;
    using Kind = OutputFault::Kind;
    using Which = OutputFault::Which;
    const auto is_input = [&](const platform::FileIdentity& id, Which which) {
        for (const auto& [input, name] : plan.inputs) {
            if (input.same_file(id)) fail({Kind::same_as_input, which, 0, name, false});
        }
    };

    // The old output, as it is before anything changes it (a link changes its status time).
    const platform::Entry entry = fs.entry(plan.output);
    must_be_replaceable(entry, Which::output);
    const platform::Entry backup = fs.entry(plan.backup);
    must_be_replaceable(backup, Which::backup);
    if (backup.kind == platform::Entry::Kind::file) is_input(backup.identity, Which::backup);
    std::optional<Old> old;
    if (entry.kind == platform::Entry::Kind::file) old = open_old(fs, plan, is_input);

    // The temporary file is made under the folder lock, so that no run that removes leftovers
    // can find it not yet held.
    Temporary<Fs> temporary{fs, {}, {}};
    {
        const auto held = lock(fs, plan);
        for (unsigned attempt = 0;; ++attempt) {
            const std::filesystem::path name = temporary_name(plan.output);
            platform::ErrorCode error = 0;
            temporary.file = fs.create_temporary(name, error);
            if (temporary.file.is_open()) {
                temporary.name = name;
                temporary.registered = true;
                break;
            }
            if (!platform::name_taken(error) || attempt > 100)
                fail(Kind::cannot_create, Which::output, error);
        }
    }

    // Written and compared with the old output as it goes. The old output is then let go, so
    // that no run waits for another to close it.
    bool same_so_far = old.has_value();
    std::uint64_t written = 0;
    std::vector<std::uint8_t> buffer;
    produce([&](std::span<const std::uint8_t> bytes) {
        if (same_so_far && written + bytes.size() > old->identity.size) same_so_far = false;
        if (same_so_far) {
            buffer.resize(bytes.size());
            const platform::ErrorCode e = fs.read_at(old->file, written, buffer);
            // An old output cut short meanwhile differs; one that cannot be read stops the run.
            if (e && e != platform::end_of_file) fail(Kind::cannot_read, Which::output, e);
            same_so_far = !e && std::equal(bytes.begin(), bytes.end(), buffer.begin());
        }
        written += bytes.size();
        if (const platform::ErrorCode e = fs.write(temporary.file, bytes))
            fail(Kind::cannot_write, Which::output, e);
    });
    const bool same = same_so_far && written == old->identity.size;
    const bool had_old = old.has_value();
    const platform::FileIdentity compared = had_old ? old->identity : platform::FileIdentity{};
    if (had_old) (void)fs.close(old->file);

    const auto held = lock(fs, plan);
    if (const platform::ErrorCode e = fs.close(temporary.file))
        fail(Kind::cannot_write, Which::output, e);
    before_commit();
    fs.remove_unheld([&](const std::filesystem::path& name) {
        return name != temporary.name && is_temporary_of(name, plan.output);
    });

    // The output may have changed since it was compared (another run, a save by another
    // program): then the file now under its name is the one to compare and keep.
    bool backup_replaced = false;
    for (int attempt = 0;; ++attempt) {
        const platform::Entry now = fs.entry(plan.output);
        must_be_replaceable(now, Which::output);
        if (now.kind == platform::Entry::Kind::absent) {
            fs.forget_temporary();
            temporary.registered = false;
            const platform::ErrorCode error = fs.rename_no_replace(temporary.name, plan.output);
            if (!error) break;
            if (!platform::name_taken(error) || attempt >= 3)
                fail({Kind::cannot_replace, Which::output, error, {}, backup_replaced});
            continue;
        }
        const bool untouched = had_old && now.identity == compared;
        if (untouched ? same : fs.same_contents(temporary.name, plan.output))
            return OutputOutcome::unchanged;
        if (now.read_only) fail(Kind::read_only, Which::output);
        // Linked through its descriptor, the file is the one the run opened, whatever happens to
        // its name meanwhile.
        Old current = open_old(fs, plan, is_input);
        keep_backup(fs, plan, current);
        backup_replaced = true;
        const platform::FileIdentity kept = current.identity;
        (void)fs.close(current.file);

        // The new output and the old one trade names in one step; the old one, now under the
        // temporary name, is the backup's file, or else a save by another program that came
        // meanwhile, which then becomes the backup.
        fs.forget_temporary();
        temporary.registered = false;
        platform::ErrorCode error = fs.exchange(temporary.name, plan.output);
        if (!error) {
            temporary.landed = true;
            const platform::Entry swapped = fs.entry(temporary.name);
            // A rename onto another name of the same file does nothing: the name is removed
            // after it all the same.
            if (swapped.kind == platform::Entry::Kind::file && !swapped.identity.same_file(kept))
                (void)fs.rename(temporary.name, plan.backup);
            (void)fs.remove(temporary.name);
            return OutputOutcome::replaced_with_backup;
        }
        if (!platform::Folder::exchange_unsupported(error))
            fail({Kind::cannot_replace, Which::output, error, {}, backup_replaced});
        // Without an exchange: the output must still be the file kept as the backup, then the
        // new output replaces it.
        const platform::Entry again = fs.entry(plan.output);
        if (again.kind == platform::Entry::Kind::file && !again.identity.same_file(kept) &&
            attempt < 3) {
            continue;
        }
        error = retrying(plan, [&] { return fs.rename(temporary.name, plan.output); });
        if (error) {
            OutputFault fault =
                replace_fault(fs, plan.output, Which::output, Kind::cannot_replace, error);
            fault.backup_replaced = true;
            fail(fault);
        }
        break;
    }
    temporary.landed = true;
    return backup_replaced ? OutputOutcome::replaced_with_backup : OutputOutcome::written;
}

}  // namespace program
