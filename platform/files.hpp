// Files and folders as the operating system offers them: a file handle with its identity, a
// read-only mapping, a folder held open with its lock, exclusive temporary files and the
// primitives that land an output (link, copy, rename, exchange, remove). Failures are values: an
// error code of the system, or a fault of an input, which the program words; nothing here throws.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A system error: errno on POSIX, GetLastError() on Windows; 0 is none.
using ErrorCode = std::uint32_t;

// What File::read_at() gives when the file ends before the bytes asked for.
inline constexpr ErrorCode end_of_file = 0xFFFF'FFFF;

// Files are copied and compared this many bytes at a time.
inline constexpr std::size_t io_chunk = std::size_t{1} << 20;

// A descriptor (POSIX) or a handle (Windows); -1 is none on both.
using NativeHandle = std::intptr_t;
inline constexpr NativeHandle no_handle = -1;

// The identity of a file: two readings compare equal when it is the same file, not written,
// renamed or linked in between. Windows: the volume, the file index (128 bits where the file
// system has them), the size, the last-write and change times; FAT has no change time and
// keeps times to 2 seconds.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    std::uint64_t file_high = 0;  // the upper half of a 128-bit file index (Windows)
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds (POSIX) or 100-nanosecond units (Windows)
    std::int64_t changed = 0;   // the status change time, in the same units
    bool operator==(const FileIdentity&) const = default;
    // Whether both name the same file, whatever was done to it.
    bool same_file(const FileIdentity& other) const {
        return device == other.device && file == other.file && file_high == other.file_high;
    }
    // Whether both name the same file with the same bytes: not written in between, whatever was
    // done to its names (a link changes the status change time).
    bool same_bytes(const FileIdentity& other) const {
        return same_file(other) && size == other.size && modified == other.modified;
    }
};

// Why a file could not be taken as an input; `none` when it could.
struct FileFault {
    enum class Kind : std::uint8_t {
        none,         // no fault
        missing,      // no file of that name
        folder,       // a folder stands in its place
        not_a_file,   // a device, a pipe, a socket
        in_use,       // another program holds it open and shares it with nobody (Windows)
        cannot_open,  // `code` says why
        cannot_read,  // `code` says why
        too_large,    // larger than the limit; `size` is its size
    };
    Kind kind = Kind::none;
    ErrorCode code = 0;
    std::uint64_t size = 0;
    explicit operator bool() const { return kind != Kind::none; }
};

// A file's bytes mapped read-only into memory, so that a large file costs no copy.
class Mapping {
  public:
    Mapping() = default;
    Mapping(Mapping&& other) noexcept;
    Mapping& operator=(Mapping&& other) noexcept;
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    ~Mapping();

    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

  private:
    friend class File;
    Mapping(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

// An open file, closed with its value.
class File {
  public:
    File() = default;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    bool is_open() const { return handle_ != no_handle; }
    // The identity as the file is now; none, and why in `error`, when the system cannot say.
    FileIdentity identity(ErrorCode& error) const;

    // The whole file mapped into memory (its size when it was opened). Only the first part is
    // read ahead, so that a huge sparse file costs nothing before its bytes are asked for. None,
    // and why in `fault`, when it cannot be.
    Mapping map(std::uint64_t size, FileFault& fault) const;
    // Up to `limit` bytes from the start, and one more to tell that the file is longer; why not
    // in `fault` (too_large for a file over the limit).
    std::string read_up_to(std::size_t limit, FileFault& fault) const;
    // Reads exactly `bytes.size()` bytes at `offset`; the error, end_of_file when the file ends
    // first, or 0.
    [[nodiscard]] ErrorCode read_at(std::uint64_t offset, std::span<std::uint8_t> bytes) const;
    // Writes all of `bytes` at the end of what was written; the error, or 0.
    [[nodiscard]] ErrorCode write_all(std::span<const std::uint8_t> bytes);
    // Writes the first `length` bytes of `from` at the end of what was written, in the system
    // where it can (no copy through memory); the error, end_of_file when `from` is shorter, or 0.
    [[nodiscard]] ErrorCode append_from(const File& from, std::uint64_t length);
    // Closes the file, reporting what the system says of the data it still had to write.
    [[nodiscard]] ErrorCode close();

  private:
    friend class Folder;
    explicit File(NativeHandle handle) : handle_(handle) {}

    NativeHandle handle_ = no_handle;
};

// What stands under a name in a folder, not following a link.
struct Entry {
    enum class Kind : std::uint8_t {
        absent,   // nothing (the only error that means so: no such name)
        file,     // a plain file, or a link the system resolves as one (a hard link, a cloud file)
        folder,   // a folder
        link,     // a symbolic link or a junction (Windows: a name-surrogate reparse point)
        other,    // a device, a pipe, a socket
        unknown,  // the system could not say: `error` says why
    };
    Kind kind = Kind::absent;
    bool read_only = false;  // the read-only attribute (Windows)
    FileIdentity identity;   // of a file
    ErrorCode error = 0;
};

// Whether a path is a folder, a file or nothing, as an argument names one; paths of any length.
enum class PathKind : std::uint8_t { missing, file, folder };
PathKind kind_of_path(const std::filesystem::path& path);

// A folder held open, in which names are resolved: on POSIX by its descriptor, so that a path
// of any length works and no rename of a parent can redirect the run; on Windows by a path that
// the system takes at any length. A name may lead into a folder inside it ("sub/name").
class Folder {
  public:
    // Opens `path` (empty for the current folder); the error, or 0, in `error`.
    static Folder open(const std::filesystem::path& path, ErrorCode& error);

    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&&) = delete;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder();

    // The identity of the folder itself: its volume and file number.
    FileIdentity own_identity(ErrorCode& error) const;
    // The names in the folder (or in its folder `inside`), without "." and "..".
    std::vector<std::filesystem::path> names(const std::filesystem::path& inside = {}) const;
    Entry entry(const std::filesystem::path& name) const;
    // The identity of the file under `name` now, following links; none when it cannot be had.
    std::optional<FileIdentity> identity(const std::filesystem::path& name) const;

    // The file `name` opened as an input: a plain file (following links), never blocking (a
    // FIFO in its place cannot hold the run). On Windows without write sharing first, so that
    // no other program can change it while it is open; a program that keeps it open for
    // writing forces shared reading. A closed file, and why in `fault`, when it cannot be.
    File open_input(const std::filesystem::path& name, FileFault& fault) const;
    // The plain file `name` opened for reading, sharing it with every other program; a closed
    // file when it cannot be, and the error in `error` (0 when it is not a plain file).
    File open_for_reading(const std::filesystem::path& name, ErrorCode& error) const;
    // As open_for_reading, and on Windows with the access that replacing the file needs
    // (delete), so that a program that holds it without sharing that is found out before
    // anything changes: the error is then a sharing violation. While the file is open so, a
    // program that opens it without sharing delete access is refused.
    File open_to_replace(const std::filesystem::path& name, ErrorCode& error) const;

    // Creates `name`, failing when it exists, holds it so that no other run takes it for a
    // leftover while this process lives, and registers it (as the run's own file) to be removed
    // if the process is interrupted: creation and registration with interruptions held off, so
    // that no moment lies between. The error, or 0, in `error`.
    File create_temporary(const std::filesystem::path& name, ErrorCode& error) const;
    // The names that `is_leftover` picks and that no live process holds: what runs that were
    // stopped left.
    std::vector<std::filesystem::path> unheld(
        const std::function<bool(const std::filesystem::path&)>& is_leftover) const;

    // `to` becomes a second name of the open file `file`, which is `name` in this folder (POSIX
    // links the descriptor itself, whatever is at the name now); the error, or 0.
    [[nodiscard]] ErrorCode link(const File& file, const std::filesystem::path& name,
                                 const std::filesystem::path& to) const;
    // Whether the error of link() says that this file system cannot link, so that a copy must.
    static bool cannot_link(ErrorCode error);
    // Copies the open file into a new file `to`, registered as the run's own while it is made
    // (a copy cut short is removed); the error, or 0.
    [[nodiscard]] ErrorCode copy(const File& file, const std::filesystem::path& to) const;
    // Moves `from` to `to`, replacing a file there; the error, or 0.
    [[nodiscard]] ErrorCode rename(const std::filesystem::path& from,
                                   const std::filesystem::path& to) const;
    // Moves `from` to `to`, failing when `to` exists; the error, or 0. Where the file system can
    // neither refuse to replace nor link, `to` is checked to be free just before a plain rename.
    [[nodiscard]] ErrorCode rename_no_replace(const std::filesystem::path& from,
                                              const std::filesystem::path& to) const;
    // Swaps the two names in one step; the error, or 0. `exchange_unsupported` tells that the
    // system or the file system cannot (Windows never can).
    [[nodiscard]] ErrorCode exchange(const std::filesystem::path& a,
                                     const std::filesystem::path& b) const;
    static bool exchange_unsupported(ErrorCode error);
    // Removes the name; the error, or 0.
    [[nodiscard]] ErrorCode remove(const std::filesystem::path& name) const;
    // Makes the folder `name` in this one; 0 when it is there already, else the error.
    [[nodiscard]] ErrorCode make_folder(const std::filesystem::path& name) const;
    // Whether the two files hold the same bytes; false, and why in `error`, when either cannot
    // be read.
    bool same_contents(const std::filesystem::path& a, const std::filesystem::path& b,
                       ErrorCode& error) const;

    // A small file's bytes, at most `limit` of them (more are not read); the error in `error`
    // (absent: name_missing()).
    std::string read_small(const std::filesystem::path& name, std::size_t limit,
                           ErrorCode& error) const;
    // Writes `bytes` as the whole of the file `name`, made when it is not there, in place; the
    // error, or 0.
    [[nodiscard]] ErrorCode write_small(const std::filesystem::path& name,
                                        std::string_view bytes) const;

    // Whether this process may make files in the folder: 0, or why not (no write permission, a
    // read-only file system, an immutable folder).
    [[nodiscard]] ErrorCode can_add_files() const;
    // Whether the system lets names in the folder be removed or replaced at all: 0, or why not
    // (POSIX: an immutable or append-only folder, in which even a file just made cannot be
    // removed again). Windows: 0.
    [[nodiscard]] ErrorCode can_remove_files() const;
    // Whether this process may put another file in place of `name` or remove it: 0, or why not
    // (POSIX: an immutable or append-only file or folder, a folder with the sticky bit whose
    // file belongs to another user). Windows: 0; its read-only attribute is in entry().
    [[nodiscard]] ErrorCode can_replace(const std::filesystem::path& name) const;

    // Whether another program holds the file so that it cannot be replaced now (Windows: a
    // probe for delete access); never on POSIX.
    bool held_by_another_program(const std::filesystem::path& name) const;

    // While the run lands, the names it made that an interruption removes, each only while it
    // holds what the run put there: the run's own file `own` (whatever its bytes now) or a file
    // of the bytes of `copy_of`. A name that holds anything else (another program's save
    // swapped in) is left for the next run to look at. Registering a name again replaces it.
    void register_name(const std::filesystem::path& name, const FileIdentity& own,
                       const FileIdentity& copy_of) const;
    static void forget_name(const std::filesystem::path& name);

  private:
    friend class FolderLock;
    Folder() = default;

    std::filesystem::path path_;  // as the system takes it (Windows); "." or as given (POSIX)
    NativeHandle handle_ = no_handle;
};

// Whether the error says that another program holds the file for a moment (Windows); never on
// POSIX.
bool held_for_a_moment(ErrorCode error);
// Whether the error says that another program holds the file (Windows: a sharing or lock
// violation); never on POSIX.
bool held_by_another(ErrorCode error);
// Whether the error of create_temporary() says that the name is taken.
bool name_taken(ErrorCode error);
// Whether the error says that nothing stands under the name.
bool name_missing(ErrorCode error);
// Whether the error of an attempt to replace a file is that the system refused access to it.
bool access_denied(ErrorCode error);

// One lock per folder, held while it lives and released by the system when the process ends,
// even if it is killed. Every path to the folder finds the same lock. Where the file system
// cannot lock (some network shares), runs on this machine exclude each other by a lock of the
// machine's own, named after the folder's identity, which leaves nothing in the folder; runs on
// two machines that write one share are then not kept apart.
class FolderLock {
  public:
    // Waits for the lock: `on_wait` is called once when it has waited `notice` already; after
    // `limit` it gives up, and then timed_out() is true. When no lock can be had at all,
    // error() says why.
    FolderLock(const Folder& folder, std::chrono::milliseconds notice,
               std::chrono::milliseconds limit, const std::function<void()>& on_wait);
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&&) = delete;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();

    bool timed_out() const { return timed_out_; }
    ErrorCode error() const { return error_; }

  private:
    // POSIX: the folder's descriptor (locked_: flocked) or the socket of the machine's own lock.
    // Windows: a mutex.
    NativeHandle held_ = no_handle;
    bool locked_ = false;
    bool own_handle_ = false;  // held_ is the lock's own, closed with it
    bool timed_out_ = false;
    ErrorCode error_ = 0;
};

// The process ID, for names no other run uses at the same time.
unsigned long process_id();

}  // namespace platform
