#include "program/output_file.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/interruptions.hpp"

namespace program {
namespace {

namespace fs = std::filesystem;
using platform::ErrorCode;
using Kind = OutputFault::Kind;
using Which = OutputFault::Which;

[[noreturn]] void fail(Kind kind, Which which, ErrorCode code = 0) {
    throw OutputError({kind, which, code});
}

// Temporary files are named "<output>.<unique>.palette-gen.tmp", so that a run knows the
// leftovers of runs that were stopped before they could remove their own.
constexpr std::string_view temporary_suffix = ".palette-gen.tmp";

fs::path::string_type native(std::string_view ascii) {
    return fs::path::string_type(ascii.begin(), ascii.end());
}

bool is_temporary_of(const fs::path& name, const fs::path& output) {
    const fs::path::string_type& n = name.native();
    const fs::path::string_type prefix = output.native() + native(".");
    const fs::path::string_type suffix = native(temporary_suffix);
    return n.size() > prefix.size() + suffix.size() && n.starts_with(prefix) && n.ends_with(suffix);
}

// A name no other run uses at the same time: the process ID, a clock reading and a count.
fs::path temporary_name(const fs::path& output) {
    static unsigned counter = 0;
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::string unique = std::to_string(platform::process_id()) + "-" +
                               std::to_string(now % 1000000007) + "-" + std::to_string(counter++);
    fs::path name = output;
    name += native("." + unique + std::string(temporary_suffix));
    return name;
}

// Compares what is written with the old output as it goes, so that an identical output is known
// once it is complete, without reading either file again.
class Comparison {
  public:
    Comparison(platform::File old, std::optional<platform::FileIdentity> identity)
        : old_(std::move(old)), identity_(identity) {
        same_so_far_ = old_.is_open() && identity_.has_value();
        if (same_so_far_) old_size_ = identity_->size;
    }

    void take(std::span<const std::uint8_t> bytes) {
        if (same_so_far_) {
            buffer_.resize(bytes.size());
            same_so_far_ = written_ + bytes.size() <= old_size_ &&
                           old_.read_at(written_, buffer_) &&
                           std::equal(bytes.begin(), bytes.end(), buffer_.begin());
        }
        written_ += bytes.size();
    }
    // Done comparing: the old output is closed (Windows cannot replace a file held open).
    void end() { (void)old_.close(); }

    const std::optional<platform::FileIdentity>& old_identity() const { return identity_; }
    bool same() const { return same_so_far_ && written_ == old_size_; }

  private:
    platform::File old_;
    std::optional<platform::FileIdentity> identity_;
    bool same_so_far_ = false;
    std::uint64_t old_size_ = 0;
    std::uint64_t written_ = 0;
    std::vector<std::uint8_t> buffer_;
};

// The temporary file of this run: removed unless it landed.
struct Temporary {
    const platform::Folder& folder;
    fs::path name;
    platform::File file;
    bool landed = false;

    ~Temporary() {
        (void)file.close();
        if (!landed) (void)folder.remove(name);
        platform::remove_on_interruption({});
    }
};

// Creates the temporary file under the folder lock, so that no run that removes leftovers can
// find it not yet held.
fs::path create_temporary(const platform::Folder& folder, const fs::path& output,
                          platform::File& file) {
    const platform::FolderLock lock(folder);
    for (unsigned attempt = 0;; ++attempt) {
        fs::path name = temporary_name(output);
        ErrorCode error = 0;
        file = folder.create_exclusive(name, error);
        if (file.is_open()) return name;
        if (!platform::name_taken(error) || attempt > 100)
            fail(Kind::cannot_create, Which::output, error);
    }
}

// A program that holds a file open for a moment (a stage editor may) makes a rename fail on
// Windows; each is retried for about two seconds.
ErrorCode rename_retrying(const platform::Folder& folder, const fs::path& from,
                          const fs::path& to) {
    for (int attempt = 0;; ++attempt) {
        const ErrorCode error = folder.rename(from, to);
        if (!platform::held_by_another_program(error) || attempt >= 20) return error;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// The old output gets a second name, which then replaces the old backup: the output name holds
// the old output until the new one takes its place.
void keep_backup(const platform::Folder& folder, const fs::path& output, const fs::path& backup) {
    const fs::path second = temporary_name(output);
    ErrorCode error = folder.link(output, second);
    if (error && platform::Folder::cannot_link(error)) error = folder.copy(output, second);
    if (error) fail(Kind::backup_cannot_keep, Which::backup, error);
    error = rename_retrying(folder, second, backup);
    if (!error) return;
    (void)folder.remove(second);
    if (folder.entry(backup).read_only) fail(Kind::read_only, Which::backup);
    if (platform::held_by_another_program(error)) fail(Kind::in_use, Which::backup);
    fail(Kind::backup_cannot_keep, Which::backup, error);
}

}  // namespace

OutputOutcome write_output(const fs::path& folder_path, const fs::path& output,
                           const fs::path& backup,
                           const std::function<void(const formats::ByteSink&)>& produce,
                           const std::function<void()>& before_commit) {
    ErrorCode error = 0;
    const platform::Folder folder = platform::Folder::open(folder_path, error);
    if (error) fail(Kind::cannot_create, Which::output, error);
    const platform::Entry old_entry = folder.entry(output);
    if (old_entry.kind == platform::Entry::Kind::folder) fail(Kind::is_folder, Which::output);
    if (old_entry.read_only) fail(Kind::read_only, Which::output);
    const bool exists = old_entry.kind != platform::Entry::Kind::absent;

    Temporary temporary{folder, {}, {}};
    temporary.name = create_temporary(folder, output, temporary.file);
    platform::remove_on_interruption(folder_path / temporary.name);

    platform::File old = exists ? folder.open_for_reading(output) : platform::File{};
    const auto old_identity =
        old.is_open() ? std::optional(old.identity()) : std::optional<platform::FileIdentity>{};
    Comparison comparison(std::move(old), old_identity);
    produce([&](std::span<const std::uint8_t> bytes) {
        comparison.take(bytes);
        if (const ErrorCode e = temporary.file.write_all(bytes))
            fail(Kind::cannot_write, Which::output, e);
    });
    comparison.end();

    const platform::FolderLock lock(folder);
    if (const ErrorCode e = temporary.file.close()) fail(Kind::cannot_write, Which::output, e);
    before_commit();
    folder.remove_unheld([&](const fs::path& name) {
        return name != temporary.name && is_temporary_of(name, output);
    });
    const std::optional<platform::FileIdentity> now = folder.identity(output);
    if (now) {
        // Another run may have replaced the output meanwhile: then compare with what is there.
        const bool untouched = comparison.old_identity() == now;
        if (untouched ? comparison.same() : folder.same_contents(temporary.name, output))
            return OutputOutcome::unchanged;
        keep_backup(folder, output, backup);
    }
    error = rename_retrying(folder, temporary.name, output);
    if (error) {
        if (folder.entry(output).read_only) fail(Kind::read_only, Which::output);
        if (platform::held_by_another_program(error)) fail(Kind::in_use, Which::output);
        fail(Kind::cannot_replace, Which::output, error);
    }
    temporary.landed = true;
    return now ? OutputOutcome::replaced_with_backup : OutputOutcome::written;
}

}  // namespace program
