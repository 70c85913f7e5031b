// An input file, opened once for the whole run. Opening never blocks and takes only plain files;
// the file stays open until the output has landed, and the run can ask at the end whether the
// file at its name is still the one that was read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace program {

// Why an input could not be taken.
struct InputFault {
    enum class Kind {
        missing,      // no file of that name
        folder,       // a folder stands in its place
        not_a_file,   // a device, a pipe, a socket
        in_use,       // another program holds it open and shares it with nobody (Windows)
        cannot_open,  // `code` says why
        cannot_read,  // `code` says why
        too_large,    // larger than the limit; `size` is its size
    };
    Kind kind;
    std::uint32_t code = 0;  // errno, or GetLastError() on Windows
    std::uint64_t size = 0;
};

class InputError : public std::exception {
  public:
    explicit InputError(InputFault fault) : fault_(fault) {}
    const InputFault& fault() const { return fault_; }
    const char* what() const noexcept override { return "input file problem"; }

  private:
    InputFault fault_;
};

// An input's bytes mapped read-only into memory, so that a large stage costs no copy.
class MappedBytes {
  public:
    MappedBytes(MappedBytes&& other) noexcept;
    MappedBytes(const MappedBytes&) = delete;
    MappedBytes& operator=(const MappedBytes&) = delete;
    ~MappedBytes();

    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

  private:
    friend class InputFile;
    MappedBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

class InputFile {
  public:
    // Opens the file at `path` for reading. Throws InputError.
    static InputFile open(const std::filesystem::path& path);

    InputFile(InputFile&& other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    std::uint64_t size() const { return identity_.size; }

    // The whole file mapped into memory. Throws InputError.
    MappedBytes map() const;
    // The whole file read into memory; larger than `limit` bytes is an error. Throws InputError.
    std::string read(std::size_t limit) const;

    // Whether the file at the path is another file now, or has been written since it was
    // opened (size, modification time and file ID).
    bool changed() const;

    // The identity by which changed() knows the file.
    struct Identity {
        std::uint64_t device = 0;
        std::uint64_t file = 0;
        std::uint64_t size = 0;
        std::int64_t modified = 0;  // nanoseconds (POSIX) or 100-nanosecond units (Windows)
        bool operator==(const Identity&) const = default;
    };

  private:
    InputFile() = default;

    std::filesystem::path path_;
    Identity identity_;
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

// The identity of an open file; two readings compare equal when it is the same file, not
// written in between.
#ifdef _WIN32
InputFile::Identity identity_of(void* handle);
#else
InputFile::Identity identity_of(const struct stat& status);
#endif

}  // namespace program
