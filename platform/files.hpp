// Files and folders as the operating system offers them: a file handle with its identity, a
// read-only mapping, a folder held open with its lock, exclusive temporary files and the
// primitives that land an output (link, copy, rename, remove). Failures are values: an error
// code of the system, which the program words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// A system error: errno on POSIX, GetLastError() on Windows; 0 is none.
using ErrorCode = std::uint32_t;

// A descriptor (POSIX) or a handle (Windows); -1 is none on both.
using NativeHandle = std::intptr_t;
inline constexpr NativeHandle no_handle = -1;

// The identity of a file: two readings compare equal when it is the same file, not written in
// between.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds (POSIX) or 100-nanosecond units (Windows)
    bool operator==(const FileIdentity&) const = default;
};

// Why a file could not be taken as an input.
struct FileFault {
    enum class Kind : std::uint8_t {
        missing,      // no file of that name
        folder,       // a folder stands in its place
        not_a_file,   // a device, a pipe, a socket
        in_use,       // another program holds it open and shares it with nobody (Windows)
        cannot_open,  // `code` says why
        cannot_read,  // `code` says why
        too_large,    // larger than the limit; `size` is its size
    };
    Kind kind = Kind::cannot_open;
    ErrorCode code = 0;
    std::uint64_t size = 0;
};

class FileError : public std::exception {
  public:
    explicit FileError(FileFault fault) : fault_(fault) {}
    const FileFault& fault() const { return fault_; }
    const char* what() const noexcept override { return "file problem"; }

  private:
    FileFault fault_;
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

    // Opens a plain file at `path` for reading, never blocking (a FIFO in its place cannot hold
    // the run). On Windows without write sharing first, so that no other program can change it
    // while it is open; a program that keeps it open for writing forces shared reading. Throws
    // FileError.
    static File open_input(const std::filesystem::path& path);

    bool is_open() const;
    // The identity as the file is now.
    FileIdentity identity() const;

    // The whole file mapped into memory (its size when it was opened). Throws FileError.
    Mapping map(std::uint64_t size) const;
    // Up to `limit` bytes from the start, and one more to tell that the file is longer. Throws
    // FileError.
    std::string read_up_to(std::size_t limit) const;
    // Reads exactly `bytes.size()` bytes at `offset`; false when the file ends first or a read
    // fails.
    bool read_at(std::uint64_t offset, std::span<std::uint8_t> bytes) const;
    // Writes all of `bytes` at the end of what was written; the error, or 0.
    ErrorCode write_all(std::span<const std::uint8_t> bytes);
    // Closes the file, reporting what the system says of the data it still had to write.
    ErrorCode close();

  private:
    friend class Folder;
    explicit File(NativeHandle handle) : handle_(handle) {}

    NativeHandle handle_ = no_handle;
};

// The identity of the file at `path` now, following links; none when nothing is there.
std::optional<FileIdentity> identity_at(const std::filesystem::path& path);

// What stands under a name in a folder.
struct Entry {
    enum class Kind : std::uint8_t { absent, file, folder, other };
    Kind kind = Kind::absent;
    bool read_only = false;  // Windows: the file's read-only attribute
};

class FolderLock;

// A folder held open, in which names are resolved: on POSIX by its descriptor, so that a path
// of any length works and no rename of a parent can redirect the run.
class Folder {
  public:
    // Opens `path` (empty for the current folder); the error, or 0, in `error`.
    static Folder open(const std::filesystem::path& path, ErrorCode& error);

    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&&) = delete;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder();

    Entry entry(const std::filesystem::path& name) const;
    std::optional<FileIdentity> identity(const std::filesystem::path& name) const;

    // The file `name` opened for reading, or a closed file.
    File open_for_reading(const std::filesystem::path& name) const;
    // Creates `name`, failing when it exists, and holds it so that no other run's
    // remove_unheld() removes it while this process lives. The error, or 0, in `error`.
    File create_exclusive(const std::filesystem::path& name, ErrorCode& error) const;
    // Removes the files whose names `is_leftover` picks that no live process holds.
    void remove_unheld(const std::function<bool(const std::filesystem::path&)>& is_leftover) const;

    // `to` names the file `from` names too; the error, or 0.
    ErrorCode link(const std::filesystem::path& from, const std::filesystem::path& to) const;
    // Whether the error of link() says that this file system cannot link, so that a copy must
    // do.
    static bool cannot_link(ErrorCode error);
    // Copies the file `from` into a new file `to`; the error, or 0. A partial copy is removed.
    ErrorCode copy(const std::filesystem::path& from, const std::filesystem::path& to) const;
    // Moves `from` to `to`, replacing a file there; the error, or 0.
    ErrorCode rename(const std::filesystem::path& from, const std::filesystem::path& to) const;
    // Removes the file; the error, or 0.
    ErrorCode remove(const std::filesystem::path& name) const;
    // Whether the two files hold the same bytes (false when either cannot be read).
    bool same_contents(const std::filesystem::path& a, const std::filesystem::path& b) const;

  private:
    friend class FolderLock;
    Folder() = default;

    std::filesystem::path path_;  // as given; "." for the current folder
    NativeHandle handle_ = no_handle;
};

// Whether the error says that another program holds the file (Windows); never on POSIX.
bool held_by_another_program(ErrorCode error);
// Whether the error of create_exclusive() says that the name is taken.
bool name_taken(ErrorCode error);

// One lock per folder, held while it lives and released by the system when the process ends.
// Every path to the folder finds the same lock. Where the file system cannot lock, the run goes
// on unlocked.
class FolderLock {
  public:
    explicit FolderLock(const Folder& folder);
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();

  private:
    NativeHandle held_ = no_handle;  // the folder's descriptor (POSIX), a mutex (Windows)
    bool locked_ = false;
};

// The process ID, for names no other run uses at the same time.
unsigned long process_id();

}  // namespace platform
