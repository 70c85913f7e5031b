#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <utility>
#include <vector>

#include "platform/files.hpp"

namespace platform {
namespace {

namespace fs = std::filesystem;

int fd_of(NativeHandle h) { return static_cast<int>(h); }

ErrorCode last_error() { return static_cast<ErrorCode>(errno); }

[[noreturn]] void fail(FileFault::Kind kind, ErrorCode code = 0, std::uint64_t size = 0) {
    throw FileError({kind, code, size});
}

FileIdentity identity_of(const struct stat& s) {
    FileIdentity id;
    id.device = static_cast<std::uint64_t>(s.st_dev);
    id.file = static_cast<std::uint64_t>(s.st_ino);
    id.size = static_cast<std::uint64_t>(s.st_size);
    id.modified = static_cast<std::int64_t>(s.st_mtim.tv_sec) * 1'000'000'000 + s.st_mtim.tv_nsec;
    return id;
}

// Reads all of `bytes` at `at`; false at the end of the file or on an error.
bool pread_all(int fd, std::span<std::uint8_t> bytes, std::uint64_t at) {
    while (!bytes.empty()) {
        const ssize_t n = ::pread(fd, bytes.data(), bytes.size(), static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes = bytes.subspan(static_cast<std::size_t>(n));
        at += static_cast<std::uint64_t>(n);
    }
    return true;
}

constexpr std::size_t chunk = std::size_t{1} << 20;

}  // namespace

// ---- Mapping ------------------------------------------------------------------------------

Mapping::Mapping(Mapping&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

Mapping& Mapping::operator=(Mapping&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    return *this;
}

Mapping::~Mapping() {
    if (data_) ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

// ---- File ---------------------------------------------------------------------------------

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, no_handle)) {}

File& File::operator=(File&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
}

File::~File() { (void)close(); }

File File::open_input(const fs::path& path) {
    // The descriptor is checked, not the name, so that nothing can slip in between.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const ErrorCode code = last_error();
        struct stat s {};
        if (code == ENOENT) fail(FileFault::Kind::missing, code);
        // A socket cannot be opened at all.
        if (::stat(path.c_str(), &s) == 0 && !S_ISREG(s.st_mode) && !S_ISDIR(s.st_mode))
            fail(FileFault::Kind::not_a_file);
        fail(FileFault::Kind::cannot_open, code);
    }
    File file(fd);
    struct stat s {};
    if (::fstat(fd, &s) != 0) fail(FileFault::Kind::cannot_open, last_error());
    if (S_ISDIR(s.st_mode)) fail(FileFault::Kind::folder);
    if (!S_ISREG(s.st_mode)) fail(FileFault::Kind::not_a_file);
    return file;
}

bool File::is_open() const { return handle_ != no_handle; }

FileIdentity File::identity() const {
    struct stat s {};
    return ::fstat(fd_of(handle_), &s) == 0 ? identity_of(s) : FileIdentity{};
}

Mapping File::map(std::uint64_t size) const {
    if (size == 0) return {};
    if (size > std::numeric_limits<std::size_t>::max()) fail(FileFault::Kind::too_large, 0, size);
    const auto length = static_cast<std::size_t>(size);
    int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
    // Every page is read in order anyway: map them all at once.
    flags |= MAP_POPULATE;
#endif
    void* view = ::mmap(nullptr, length, PROT_READ, flags, fd_of(handle_), 0);
    if (view == MAP_FAILED) fail(FileFault::Kind::cannot_read, last_error());
    return {static_cast<const std::uint8_t*>(view), length};
}

std::string File::read_up_to(std::size_t limit) const {
    const std::uint64_t size = identity().size;
    if (size > limit) fail(FileFault::Kind::too_large, 0, size);
    // One byte more than the file had when it was opened tells that it grew meanwhile.
    std::string bytes(static_cast<std::size_t>(size) + 1, '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd_of(handle_), bytes.data() + done, bytes.size() - done,
                                  static_cast<off_t>(done));
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) fail(FileFault::Kind::cannot_read, last_error());
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

bool File::read_at(std::uint64_t offset, std::span<std::uint8_t> bytes) const {
    return pread_all(fd_of(handle_), bytes, offset);
}

ErrorCode File::write_all(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_of(handle_), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return last_error();
        if (n == 0) return EIO;
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return 0;
}

ErrorCode File::close() {
    if (handle_ == no_handle) return 0;
    const int result = ::close(fd_of(std::exchange(handle_, no_handle)));
    return result == 0 ? 0 : last_error();
}

std::optional<FileIdentity> identity_at(const fs::path& path) {
    struct stat s {};
    if (::stat(path.c_str(), &s) != 0) return std::nullopt;
    return identity_of(s);
}

// ---- Folder -------------------------------------------------------------------------------

Folder Folder::open(const fs::path& path, ErrorCode& error) {
    Folder folder;
    folder.path_ = path.empty() ? fs::path(".") : path;
    const int fd = ::open(folder.path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    error = fd < 0 ? last_error() : 0;
    folder.handle_ = fd;
    return folder;
}

Folder::Folder(Folder&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, no_handle)) {}

Folder::~Folder() {
    if (handle_ != no_handle) ::close(fd_of(handle_));
}

Entry Folder::entry(const fs::path& name) const {
    struct stat s {};
    if (::fstatat(fd_of(handle_), name.c_str(), &s, 0) != 0) return {};
    if (S_ISDIR(s.st_mode)) return {Entry::Kind::folder};
    return {S_ISREG(s.st_mode) ? Entry::Kind::file : Entry::Kind::other};
}

std::optional<FileIdentity> Folder::identity(const fs::path& name) const {
    struct stat s {};
    if (::fstatat(fd_of(handle_), name.c_str(), &s, 0) != 0) return std::nullopt;
    return identity_of(s);
}

File Folder::open_for_reading(const fs::path& name) const {
    const int fd = ::openat(fd_of(handle_), name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    File file(fd < 0 ? no_handle : fd);
    struct stat s {};
    if (file.is_open() && (::fstat(fd, &s) != 0 || !S_ISREG(s.st_mode))) return {};
    return file;
}

File Folder::create_exclusive(const fs::path& name, ErrorCode& error) const {
    const int fd =
        ::openat(fd_of(handle_), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    error = fd < 0 ? last_error() : 0;
    if (fd < 0) return {};
    // Held by a lock of its own: only a leftover of a run that ended can be locked by another.
    flock(fd, LOCK_EX | LOCK_NB);
    return File(fd);
}

void Folder::remove_unheld(const std::function<bool(const fs::path&)>& is_leftover) const {
    const int fd = ::dup(fd_of(handle_));
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0) ::close(fd);
        return;
    }
    ::rewinddir(dir);
    while (const dirent* found = ::readdir(dir)) {
        const fs::path name = found->d_name;
        if (!is_leftover(name)) continue;
        const File leftover(
            ::openat(fd_of(handle_), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (leftover.handle_ >= 0 && flock(fd_of(leftover.handle_), LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(fd_of(handle_), name.c_str(), 0);
    }
    ::closedir(dir);
}

ErrorCode Folder::link(const fs::path& from, const fs::path& to) const {
    const int dir = fd_of(handle_);
    return ::linkat(dir, from.c_str(), dir, to.c_str(), 0) == 0 ? 0 : last_error();
}

bool Folder::cannot_link(ErrorCode error) {
    return error == EPERM || error == EXDEV || error == ENOTSUP || error == EOPNOTSUPP ||
           error == EMLINK || error == ENOSYS;
}

ErrorCode Folder::copy(const fs::path& from, const fs::path& to) const {
    const int dir = fd_of(handle_);
    const File in(::openat(dir, from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!in.is_open()) return last_error();
    const int out_fd = ::openat(dir, to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out_fd < 0) return last_error();
    File out(out_fd);
    std::vector<std::uint8_t> buffer(chunk);
    ErrorCode error = 0;
    for (;;) {
        const ssize_t n = ::read(fd_of(in.handle_), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = last_error();
        if (n <= 0) break;
        error = out.write_all(std::span(buffer.data(), static_cast<std::size_t>(n)));
        if (error) break;
    }
    if (const ErrorCode closed = out.close(); !error) error = closed;
    if (error) ::unlinkat(dir, to.c_str(), 0);
    return error;
}

ErrorCode Folder::rename(const fs::path& from, const fs::path& to) const {
    const int dir = fd_of(handle_);
    return ::renameat(dir, from.c_str(), dir, to.c_str()) == 0 ? 0 : last_error();
}

ErrorCode Folder::remove(const fs::path& name) const {
    return ::unlinkat(fd_of(handle_), name.c_str(), 0) == 0 ? 0 : last_error();
}

bool Folder::same_contents(const fs::path& a, const fs::path& b) const {
    const File fa = open_for_reading(a);
    const File fb = open_for_reading(b);
    if (!fa.is_open() || !fb.is_open()) return false;
    const std::uint64_t size = fa.identity().size;
    if (fb.identity().size != size) return false;
    std::vector<std::uint8_t> ba(chunk), bb(chunk);
    for (std::uint64_t at = 0; at < size;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, size - at));
        if (!fa.read_at(at, std::span(ba).first(n)) || !fb.read_at(at, std::span(bb).first(n)) ||
            !std::equal(ba.begin(), ba.begin() + static_cast<std::ptrdiff_t>(n), bb.begin())) {
            return false;
        }
        at += n;
    }
    return true;
}

bool held_by_another_program(ErrorCode) { return false; }

bool name_taken(ErrorCode error) { return error == EEXIST; }

// ---- FolderLock ---------------------------------------------------------------------------

FolderLock::FolderLock(const Folder& folder) : held_(folder.handle_) {
    while (flock(fd_of(held_), LOCK_EX) != 0) {
        if (errno != EINTR) return;
    }
    locked_ = true;
}

FolderLock::~FolderLock() {
    if (locked_) flock(fd_of(held_), LOCK_UN);
}

unsigned long process_id() { return static_cast<unsigned long>(::getpid()); }

}  // namespace platform
