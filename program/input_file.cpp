/*
 * Opens an input, records its identity from the open handle or descriptor, and hands out its bytes
 * either as a mapping or as a string. Two builds of the same members stand side by side, one on
 * the Win32 API and one on POSIX calls. open() must come first: map() and read() take the length
 * from the identity recorded there, and changed() compares a fresh look at the path with it.
 * Failures in opening, mapping and reading leave as InputError, and the destructors release what
 * was held by then.
 */
#include "program/input_file.hpp"

#include <limits>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace program {

namespace {

[[noreturn]] void fail(InputFault::Kind kind, std::uint32_t code = 0, std::uint64_t size = 0) {
    throw InputError({kind, code, size});
}

}  // namespace

#ifdef _WIN32

// The 64-bit values come from Windows in two 32-bit halves, so the high half is widened before it
// is shifted: high 1 and low 2 give 4294967298.
InputFile::Identity identity_of(void* h) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) return {};
    InputFile::Identity id;
    id.device = info.dwVolumeSerialNumber;
    id.file = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    id.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    id.modified =
        static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                  info.ftLastWriteTime.dwLowDateTime);
    return id;
}

namespace {

HANDLE open_for_reading(const std::filesystem::path& path, DWORD sharing) {
    return CreateFileW(path.c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

InputFile InputFile::open(const std::filesystem::path& path) {
    // Without write sharing first, so that no other program can change the file during the
    // run; a program that keeps it open for writing (the stage editor may) forces shared
    // reading, and then changed() tells.
    HANDLE h = open_for_reading(path, FILE_SHARE_READ);
    // Only a sharing violation is worth the second try, since wider sharing cures no other error.
    // When the second try fails the same way, the file is reported as in use.
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION) {
        h = open_for_reading(path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    }
    if (h == INVALID_HANDLE_VALUE) {
        // Read before GetFileAttributesW, which can overwrite the last error.
        const DWORD code = GetLastError();
        // CreateFileW without backup semantics refuses a folder with a general access error, so
        // the attributes are what tell a folder from a file that cannot be opened.
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            fail(InputFault::Kind::folder);
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            fail(InputFault::Kind::missing, code);
        if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION)
            fail(InputFault::Kind::in_use, code);
        fail(InputFault::Kind::cannot_open, code);
    }
    // The object owns the handle from here on, so a fail() below closes it through the destructor.
    InputFile file;
    file.path_ = path;
    file.handle_ = h;
    if (GetFileType(h) != FILE_TYPE_DISK) fail(InputFault::Kind::not_a_file);
    file.identity_ = identity_of(h);
    return file;
}

// The source is left with a null handle, so its destructor closes nothing and the handle is closed
// once.
InputFile::InputFile(InputFile&& other) noexcept
    : path_(std::move(other.path_)),
      identity_(other.identity_),
      handle_(std::exchange(other.handle_, nullptr)) {}

InputFile::~InputFile() {
    if (handle_) CloseHandle(handle_);
}

MappedBytes InputFile::map() const {
    // Windows refuses to map an empty file, so no bytes are represented by a null pointer and size
    // 0.
    if (identity_.size == 0) return MappedBytes(nullptr, 0);
    // Can only be true where size_t is narrower than 64 bits; there the cast below would cut the
    // size short.
    if (identity_.size > std::numeric_limits<std::size_t>::max())
        fail(InputFault::Kind::too_large, 0, identity_.size);
    const HANDLE mapping = CreateFileMappingW(handle_, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!mapping) fail(InputFault::Kind::cannot_read, GetLastError());
    // The view keeps the mapping alive once its handle is closed.
    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    // Saved before CloseHandle, which may change the last error.
    const DWORD code = GetLastError();
    CloseHandle(mapping);
    if (!view) fail(InputFault::Kind::cannot_read, code);
    return MappedBytes(static_cast<const std::uint8_t*>(view),
                       static_cast<std::size_t>(identity_.size));
}

std::string InputFile::read(std::size_t limit) const {
    if (identity_.size > limit) fail(InputFault::Kind::too_large, 0, identity_.size);
    std::string bytes(static_cast<std::size_t>(identity_.size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD n = 0;
        if (!ReadFile(handle_, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &n,
                      nullptr)) {
            fail(InputFault::Kind::cannot_read, GetLastError());
        }
        // The file ended before its recorded size; the resize below drops the unread zero bytes.
        if (n == 0) break;
        done += n;
    }
    bytes.resize(done);
    return bytes;
}

// Opens the path anew, because handle_ stays with the file first opened even when another has
// taken its name. Asking for attributes alone, with full sharing, keeps this from clashing with
// programs that hold the file. A path that can't be opened counts as changed.
bool InputFile::changed() const {
    const HANDLE h = CreateFileW(path_.c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return true;
    const Identity now = identity_of(h);
    CloseHandle(h);
    return now != identity_;
}

MappedBytes::~MappedBytes() {
    // Null after a move or for an empty file, where there is no view to release.
    if (data_) UnmapViewOfFile(data_);
}

#else

// Seconds and nanoseconds are joined into one count, so two writes within the same second can
// still differ: 2 s and 5 ns give 2000000005.
InputFile::Identity identity_of(const struct stat& s) {
    InputFile::Identity id;
    id.device = static_cast<std::uint64_t>(s.st_dev);
    id.file = static_cast<std::uint64_t>(s.st_ino);
    id.size = static_cast<std::uint64_t>(s.st_size);
    id.modified = static_cast<std::int64_t>(s.st_mtim.tv_sec) * 1'000'000'000 + s.st_mtim.tv_nsec;
    return id;
}

InputFile InputFile::open(const std::filesystem::path& path) {
    // Non-blocking, so that a FIFO in the file's place cannot hold the run; the descriptor is
    // checked, not the name, so that nothing can slip in between.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // Kept before stat(), which may overwrite errno.
        const int code = errno;
        struct stat s {};
        if (code == ENOENT) fail(InputFault::Kind::missing, static_cast<std::uint32_t>(code));
        // A socket cannot be opened at all.
        if (::stat(path.c_str(), &s) == 0 && !S_ISREG(s.st_mode) && !S_ISDIR(s.st_mode))
            fail(InputFault::Kind::not_a_file);
        fail(InputFault::Kind::cannot_open, static_cast<std::uint32_t>(code));
    }
    // Owns the descriptor before the checks, so that each fail() below closes it.
    InputFile file;
    file.path_ = path;
    file.fd_ = fd;
    struct stat s {};
    if (::fstat(fd, &s) != 0)
        fail(InputFault::Kind::cannot_open, static_cast<std::uint32_t>(errno));
    if (S_ISDIR(s.st_mode)) fail(InputFault::Kind::folder);
    if (!S_ISREG(s.st_mode)) fail(InputFault::Kind::not_a_file);
    file.identity_ = identity_of(s);
    return file;
}

// The source gets -1 rather than 0, because 0 is a valid descriptor that its destructor would
// close.
InputFile::InputFile(InputFile&& other) noexcept
    : path_(std::move(other.path_)),
      identity_(other.identity_),
      fd_(std::exchange(other.fd_, -1)) {}

InputFile::~InputFile() {
    if (fd_ >= 0) ::close(fd_);
}

MappedBytes InputFile::map() const {
    // mmap() rejects a length of 0, so an empty file gets no mapping.
    if (identity_.size == 0) return MappedBytes(nullptr, 0);
    if (identity_.size > std::numeric_limits<std::size_t>::max())
        fail(InputFault::Kind::too_large, 0, identity_.size);
    const auto size = static_cast<std::size_t>(identity_.size);
    int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
    // Every page is read in order anyway: map them all at once.
    flags |= MAP_POPULATE;
#endif
    void* view = ::mmap(nullptr, size, PROT_READ, flags, fd_, 0);
    // mmap() reports failure with MAP_FAILED, which is not null. A mapping that succeeded stays
    // valid after the descriptor is closed.
    if (view == MAP_FAILED) fail(InputFault::Kind::cannot_read, static_cast<std::uint32_t>(errno));
    return MappedBytes(static_cast<const std::uint8_t*>(view), size);
}

std::string InputFile::read(std::size_t limit) const {
    if (identity_.size > limit) fail(InputFault::Kind::too_large, 0, identity_.size);
    // One byte more than the file had when it was opened tells that it grew meanwhile.
    std::string bytes(static_cast<std::size_t>(identity_.size) + 1, '\0');
    std::size_t done = 0;
    // A file of 10 bytes gets a buffer of 11. Unchanged, it yields 10, then 0 at the end, and the
    // string shrinks to 10; grown, it fills all 11, so the result is longer than size().
    while (done < bytes.size()) {
        // The explicit offset leaves the descriptor's own position alone, so another call starts
        // at the first byte again.
        const ssize_t n =
            ::pread(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        // Interrupted or not ready yet: nothing was read, so the same offset is tried again.
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) fail(InputFault::Kind::cannot_read, static_cast<std::uint32_t>(errno));
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

bool InputFile::changed() const {
    struct stat s {};
    // The order matters: `s` is filled only when stat() succeeds, and a failure already counts as
    // changed.
    return ::stat(path_.c_str(), &s) != 0 || identity_of(s) != identity_;
}

MappedBytes::~MappedBytes() {
    // munmap() needs the mapped length, so size_ must stay as map() set it.
    if (data_) ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

#endif

// Both members are emptied in the source, so it shows an empty span and its destructor releases
// nothing.
MappedBytes::MappedBytes(MappedBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

}  // namespace program
