#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <thread>
#include <utility>

#include "platform/files.hpp"
#include "platform/interruptions.hpp"

namespace platform {
namespace {

namespace fs = std::filesystem;

int fd_of(NativeHandle h) { return static_cast<int>(h); }

ErrorCode last_error() { return static_cast<ErrorCode>(errno); }

// Sets `fault`; for the calls that give a value or why there is none.
template <class T = File>
T faulted(FileFault& fault, FileFault::Kind kind, ErrorCode code = 0, std::uint64_t size = 0) {
    fault = {kind, code, size};
    return T{};
}

// The seconds are widened before the multiplication, so that it is done in 64 bits: 2 s and 5 ns
// give 2'000'000'005.
std::int64_t nanoseconds(const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// `file_high` stays 0, so same_file() rests on the device and inode numbers alone.
FileIdentity identity_of(const struct stat& s) {
    FileIdentity id;
    id.device = static_cast<std::uint64_t>(s.st_dev);
    id.file = static_cast<std::uint64_t>(s.st_ino);
    id.size = static_cast<std::uint64_t>(s.st_size);
    id.modified = nanoseconds(s.st_mtim);
    id.changed = nanoseconds(s.st_ctim);
    return id;
}

// Reads all of `bytes` at `at`: the error, end_of_file, or 0.
ErrorCode pread_all(int fd, std::span<std::uint8_t> bytes, std::uint64_t at) {
    // A short read is not the end: when 10 bytes are asked for at 100 and 4 come, the next call
    // asks for 6 at 104. An empty span gives 0 without a call.
    while (!bytes.empty()) {
        const ssize_t n = ::pread(fd, bytes.data(), bytes.size(), static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return last_error();
        if (n == 0) return end_of_file;
        bytes = bytes.subspan(static_cast<std::size_t>(n));
        at += static_cast<std::uint64_t>(n);
    }
    return 0;
}

// Writes at the descriptor's own position, which moves along, so successive calls append to one
// another.
ErrorCode write_all_to(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return last_error();
        // A write that takes nothing sets no errno, and repeating it might never end, so it is
        // reported as an input/output error.
        if (n == 0) return EIO;
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return 0;
}

// A mapping is read ahead whole only up to this size: beyond it the pages come as the reader
// walks them, so that a huge sparse file is refused as soon as its first bytes are read.
constexpr std::uint64_t read_ahead_limit = std::uint64_t{256} << 20;

// Opens a folder whose path the system refuses as too long, one component at a time.
int open_folder_by_components(const fs::path& path) {
    // `at` is the folder reached so far. AT_FDCWD stands for the current folder and is not a real
    // descriptor, so it must not be closed.
    int at = path.is_absolute() ? ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : AT_FDCWD;
    for (const fs::path& part : path.relative_path()) {
        // A trailing slash yields an empty last part, which openat() would refuse as a missing
        // name.
        if (part.empty()) continue;
        const int next = ::openat(at, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // Saved because close() may change errno, and the caller decides by it.
        const int error = errno;
        if (at != AT_FDCWD) ::close(at);
        if (next < 0) {
            errno = error;
            return -1;
        }
        at = next;
    }
    // A relative path with no parts has opened nothing yet. Opening "." gives the caller a real
    // descriptor to own.
    return at == AT_FDCWD ? ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : at;
}

int open_folder(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Only a path that is too long as a whole gains from the walk. A single component that is too
    // long fails there again with the same error.
    if (fd >= 0 || errno != ENAMETOOLONG) return fd;
    return open_folder_by_components(path);
}

}  // namespace

// ---- Mapping ------------------------------------------------------------------------------

Mapping::~Mapping() {
    if (data_) ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

// ---- File ---------------------------------------------------------------------------------

FileIdentity File::identity(ErrorCode& error) const {
    struct stat s {};
    const bool known = ::fstat(fd_of(handle_), &s) == 0;
    error = known ? 0 : last_error();
    return known ? identity_of(s) : FileIdentity{};
}

Mapping File::map(std::uint64_t size, FileFault& fault) const {
    fault = {};
    if (size == 0) return {};
    if (size > std::numeric_limits<std::size_t>::max())
        return faulted<Mapping>(fault, FileFault::Kind::too_large, 0, size);
    const auto length = static_cast<std::size_t>(size);
    int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
    // Every page is read in order anyway: map them all at once.
    if (size <= read_ahead_limit) flags |= MAP_POPULATE;
#endif
    void* view = ::mmap(nullptr, length, PROT_READ, flags, fd_of(handle_), 0);
    if (view == MAP_FAILED)
        return faulted<Mapping>(fault, FileFault::Kind::cannot_read, last_error());
    if (size > read_ahead_limit) ::madvise(view, length, MADV_SEQUENTIAL);
    return {static_cast<const std::uint8_t*>(view), length};
}

std::string File::read_up_to(std::size_t limit, FileFault& fault) const {
    fault = {};
    ErrorCode error = 0;
    const std::uint64_t size = identity(error).size;
    if (error) return faulted<std::string>(fault, FileFault::Kind::cannot_read, error);
    if (size > limit) return faulted<std::string>(fault, FileFault::Kind::too_large, 0, size);
    // One byte more than the file had when it was opened tells that it grew meanwhile.
    std::string bytes(static_cast<std::size_t>(size) + 1, '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd_of(handle_), bytes.data() + done, bytes.size() - done,
                                  static_cast<off_t>(done));
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) return faulted<std::string>(fault, FileFault::Kind::cannot_read, last_error());
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

ErrorCode File::read_at(std::uint64_t offset, std::span<std::uint8_t> bytes) const {
    return pread_all(fd_of(handle_), bytes, offset);
}

ErrorCode File::write_all(std::span<const std::uint8_t> bytes) {
    return write_all_to(fd_of(handle_), bytes);
}

// copy_file_range() advances `at` itself and leaves the position of `from` alone. The null output
// offset makes it write at this file's own position and move that, so the copy through memory can
// take over at any point.
ErrorCode File::append_from(const File& from, std::uint64_t length) {
    off_t at = 0;
    while (static_cast<std::uint64_t>(at) < length) {
        // Asks for at most 1 GiB at a time, which fits any size_t here: 2.5 GiB takes at least
        // three calls, of 1, 1 and 0.5 GiB.
        const auto left = static_cast<std::size_t>(std::min<std::uint64_t>(
            length - static_cast<std::uint64_t>(at), std::uint64_t{1} << 30));
        const ssize_t n =
            ::copy_file_range(fd_of(from.handle_), &at, fd_of(handle_), nullptr, left, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n > 0) continue;
        if (n == 0) return end_of_file;
        // Where the file systems cannot copy between them: through memory.
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            return last_error();
        std::vector<std::uint8_t> buffer(io_chunk);
        // Starts at `at`, not at 0, because part of the file may have been copied already. When it
        // ends, `at` equals `length` and the outer loop ends too.
        while (static_cast<std::uint64_t>(at) < length) {
            const auto part = static_cast<std::size_t>(
                std::min<std::uint64_t>(io_chunk, length - static_cast<std::uint64_t>(at)));
            const std::span<std::uint8_t> bytes = std::span(buffer).first(part);
            if (const ErrorCode e =
                    pread_all(fd_of(from.handle_), bytes, static_cast<std::uint64_t>(at)))
                return e;
            if (const ErrorCode e = write_all(bytes)) return e;
            at += static_cast<off_t>(part);
        }
    }
    return 0;
}

ErrorCode File::close() {
    if (handle_ == no_handle) return 0;
    // The handle is cleared before the result is known. Linux frees the descriptor even when
    // close() reports an error, and a second close could hit a number that has been given out
    // again.
    const int result = ::close(fd_of(std::exchange(handle_, no_handle)));
    return result == 0 ? 0 : last_error();
}

PathKind kind_of_path(const fs::path& path) {
    struct stat s {};
    // Follows links, so a link to nothing is `missing`. So is a path that cannot be examined for
    // another reason, such as a denied parent folder.
    int result = ::stat(path.c_str(), &s);
    if (result != 0 && errno == ENAMETOOLONG) {
        // For a path too long for stat(), the parent is opened step by step and only the last name
        // is looked up in it. A bare root has no parent to split off and is opened itself.
        const fs::path parent = path.has_relative_path() ? path.parent_path() : path;
        const int folder = open_folder(parent.empty() ? fs::path(".") : parent);
        if (folder < 0) return PathKind::missing;
        result = ::fstatat(folder, path.filename().c_str(), &s, 0);
        ::close(folder);
    }
    if (result != 0) return PathKind::missing;
    // Whatever is not a folder counts as a file here, devices and pipes included; opening it as an
    // input tells them apart.
    return S_ISDIR(s.st_mode) ? PathKind::folder : PathKind::file;
}

// ---- Folder -------------------------------------------------------------------------------

Folder Folder::open(const fs::path& path, ErrorCode& error) {
    Folder folder;
    folder.path_ = path.empty() ? fs::path(".") : path;
    const int fd = open_folder(folder.path_);
    error = fd < 0 ? last_error() : 0;
    // On failure this is -1, the same as no_handle, so the destructor closes nothing. The caller
    // must check `error` before using the folder.
    folder.handle_ = fd;
    return folder;
}

Folder::Folder(Folder&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, no_handle)) {}

Folder::~Folder() {
    if (handle_ != no_handle) ::close(fd_of(handle_));
}

FileIdentity Folder::own_identity(ErrorCode& error) const {
    struct stat s {};
    const bool known = ::fstat(fd_of(handle_), &s) == 0;
    error = known ? 0 : last_error();
    return known ? identity_of(s) : FileIdentity{};
}

std::vector<fs::path> Folder::names(const fs::path& inside) const {
    std::vector<fs::path> names;
    const int fd = inside.empty() ? ::dup(fd_of(handle_))
                                  : ::openat(fd_of(handle_), inside.c_str(),
                                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0) ::close(fd);
        return names;
    }
    ::rewinddir(dir);
    while (const dirent* found = ::readdir(dir)) {
        const std::string_view name = found->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

Entry Folder::entry(const fs::path& name) const {
    struct stat s {};
    if (::fstatat(fd_of(handle_), name.c_str(), &s, AT_SYMLINK_NOFOLLOW) != 0) {
        const ErrorCode error = last_error();
        // A default Entry is `absent`. Other errors must not look like that, or a name that is in
        // use could be taken for a free one.
        if (error == ENOENT) return {};
        return {Entry::Kind::unknown, false, {}, error};
    }
    if (S_ISLNK(s.st_mode)) return {Entry::Kind::link, false, {}, 0};
    if (S_ISDIR(s.st_mode)) return {Entry::Kind::folder, false, {}, 0};
    if (!S_ISREG(s.st_mode)) return {Entry::Kind::other, false, {}, 0};
    // `read_only` stays false: replacing a name on POSIX asks for rights on the folder, not on the
    // file.
    return {Entry::Kind::file, false, identity_of(s), 0};
}

std::optional<FileIdentity> Folder::identity(const fs::path& name) const {
    struct stat s {};
    // The kind is not checked, so a folder or a device under the name gives an identity too.
    if (::fstatat(fd_of(handle_), name.c_str(), &s, 0) != 0) return std::nullopt;
    return identity_of(s);
}

File Folder::open_input(const fs::path& name, FileFault& fault) const {
    fault = {};
    // The descriptor is checked, not the name, so that nothing can slip in between.
    const int fd =
        ::openat(fd_of(handle_), name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const ErrorCode code = last_error();
        struct stat s {};
        if (code == ENOENT) return faulted(fault, FileFault::Kind::missing, code);
        // A socket cannot be opened at all.
        if (::fstatat(fd_of(handle_), name.c_str(), &s, 0) == 0 && !S_ISREG(s.st_mode) &&
            !S_ISDIR(s.st_mode)) {
            return faulted(fault, FileFault::Kind::not_a_file);
        }
        return faulted(fault, FileFault::Kind::cannot_open, code);
    }
    File file(fd);
    struct stat s {};
    if (::fstat(fd, &s) != 0) return faulted(fault, FileFault::Kind::cannot_open, last_error());
    if (S_ISDIR(s.st_mode)) return faulted(fault, FileFault::Kind::folder);
    if (!S_ISREG(s.st_mode)) return faulted(fault, FileFault::Kind::not_a_file);
    return file;
}

File Folder::open_for_reading(const fs::path& name, ErrorCode& error) const {
    const int fd = ::openat(fd_of(handle_), name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    error = fd < 0 ? last_error() : 0;
    File file(fd < 0 ? no_handle : fd);
    struct stat s {};
    if (file.is_open() && ::fstat(fd, &s) != 0) error = last_error();
    // Returning an empty File destroys `file` and so closes the descriptor. With `error` 0 this
    // means that something other than a plain file stands there.
    if (file.is_open() && (error || !S_ISREG(s.st_mode))) return {};
    return file;
}

File Folder::open_to_replace(const fs::path& name, ErrorCode& error) const {
    return open_for_reading(name, error);
}

File Folder::create_temporary(const fs::path& name, ErrorCode& error) const {
    int fd = -1;
    with_interruptions_held([&] {
        fd = ::openat(fd_of(handle_), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        error = fd < 0 ? last_error() : 0;
        if (fd < 0) return;
        // Held by a lock of its own: only a leftover of a run that ended can be locked by
        // another.
        flock(fd, LOCK_EX | LOCK_NB);
        struct stat s {};
        if (::fstat(fd, &s) == 0) track(name, handle_, {}, no_handle, identity_of(s), {});
    });
    return fd < 0 ? File{} : File(fd);
}

std::vector<fs::path> Folder::unheld(
    const std::function<bool(const fs::path&)>& is_leftover) const {
    std::vector<fs::path> found;
    for (const fs::path& name : names()) {
        if (!is_leftover(name)) continue;
        const File leftover(
            ::openat(fd_of(handle_), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        // Where the file system cannot lock, the run's lock of the machine's own keeps the other
        // runs here out: what is left is a stopped run's.
        if (leftover.is_open() &&
            (flock(fd_of(leftover.handle_), LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK))
            found.push_back(name);
    }
    return found;
}

ErrorCode Folder::link(const File& file, const fs::path& name, const fs::path& to) const {
    const int dir = fd_of(handle_);
    // The descriptor's own file, whatever is at its name now.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_of(file.handle_));
    if (::linkat(AT_FDCWD, self.c_str(), dir, to.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != ENOENT) return last_error();
    // The file has no name any more (another took its place), or there is no /proc: by its name
    // while that is still the file, else a copy of it (EXDEV says so to the caller). A lookup
    // that meets a rename of the name may fail for a moment: a copy then too.
    if (::linkat(dir, name.c_str(), dir, to.c_str(), 0) != 0) {
        return cannot_link(last_error()) ? last_error() : EXDEV;
    }
    struct stat linked {
    }, opened{};
    if (::fstatat(dir, to.c_str(), &linked, 0) == 0 && ::fstat(fd_of(file.handle_), &opened) == 0 &&
        linked.st_dev == opened.st_dev && linked.st_ino == opened.st_ino) {
        return 0;
    }
    ::unlinkat(dir, to.c_str(), 0);
    return EXDEV;
}

// These errors mean that a copy may still succeed: EPERM where the file system has no hard links,
// EMLINK when the file has as many as it can. EEXIST is left out, since a copy would fail on the
// taken name too.
bool Folder::cannot_link(ErrorCode error) {
    // NOLINTBEGIN(misc-redundant-expression): ENOTSUP and EOPNOTSUPP are one on Linux only.
    return error == EPERM || error == EXDEV || error == ENOTSUP || error == EOPNOTSUPP ||
           error == EMLINK || error == ENOSYS;
    // NOLINTEND(misc-redundant-expression)
}

ErrorCode Folder::copy(const File& file, const fs::path& to) const {
    const int dir = fd_of(handle_);
    int out = -1;
    with_interruptions_held([&] {
        out = ::openat(dir, to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        struct stat s {};
        if (out >= 0 && ::fstat(out, &s) == 0)
            track(to, handle_, {}, no_handle, identity_of(s), {});
    });
    if (out < 0) return last_error();
    File copied(out);
    std::vector<std::uint8_t> buffer(io_chunk);
    ErrorCode error = 0;
    for (std::uint64_t at = 0;;) {
        const ssize_t n =
            ::pread(fd_of(file.handle_), buffer.data(), buffer.size(), static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = last_error();
        if (n <= 0) break;
        error = copied.write_all(std::span(buffer.data(), static_cast<std::size_t>(n)));
        if (error) break;
        at += static_cast<std::uint64_t>(n);
    }
    if (const ErrorCode closed = copied.close(); !error) error = closed;
    if (error) {
        ::unlinkat(dir, to.c_str(), 0);
        untrack(to);
    }
    return error;
}

ErrorCode Folder::rename(const fs::path& from, const fs::path& to) const {
    const int dir = fd_of(handle_);
    // The replacement is atomic: `to` names either the old file or the new one. When both names
    // already are links to the same file, the call succeeds and leaves both in place.
    return ::renameat(dir, from.c_str(), dir, to.c_str()) == 0 ? 0 : last_error();
}

ErrorCode Folder::rename_no_replace(const fs::path& from, const fs::path& to) const {
    const int dir = fd_of(handle_);
    if (::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (!exchange_unsupported(last_error())) return last_error();
    // Where the system cannot refuse to replace: a link fails on an existing name.
    if (::linkat(dir, from.c_str(), dir, to.c_str(), 0) == 0) {
        ::unlinkat(dir, from.c_str(), 0);
        return 0;
    }
    if (!cannot_link(last_error())) return last_error();
    // Neither (some FUSE file systems): the name is checked to be free just before the rename;
    // a file that another program makes under it in between is replaced.
    struct stat s {};
    if (::fstatat(dir, to.c_str(), &s, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    if (errno != ENOENT) return last_error();
    return rename(from, to);
}

ErrorCode Folder::exchange(const fs::path& a, const fs::path& b) const {
    const int dir = fd_of(handle_);
    // Both names must exist, or the call fails with ENOENT and changes nothing.
    return ::renameat2(dir, a.c_str(), dir, b.c_str(), RENAME_EXCHANGE) == 0 ? 0 : last_error();
}

// ENOSYS says that the kernel lacks renameat2(), EINVAL that the file system does not take the
// flag. rename_no_replace() asks the same question of its own flag.
bool Folder::exchange_unsupported(ErrorCode error) { return error == EINVAL || error == ENOSYS; }

ErrorCode Folder::remove(const fs::path& name) const {
    return ::unlinkat(fd_of(handle_), name.c_str(), 0) == 0 ? 0 : last_error();
}

ErrorCode Folder::make_folder(const fs::path& name) const {
    if (::mkdirat(fd_of(handle_), name.c_str(), 0777) == 0) return 0;
    const ErrorCode error = last_error();
    struct stat s {};
    if (error == EEXIST && ::fstatat(fd_of(handle_), name.c_str(), &s, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(s.st_mode)) {
        return 0;
    }
    return error == EEXIST ? ENOTDIR : error;
}

std::string Folder::read_small(const fs::path& name, std::size_t limit, ErrorCode& error) const {
    const File file(
        ::openat(fd_of(handle_), name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    error = file.is_open() ? 0 : last_error();
    if (!file.is_open()) return {};
    std::string bytes(limit, '\0');
    std::size_t done = 0;
    while (done < limit) {
        const ssize_t n = ::pread(fd_of(file.handle_), bytes.data() + done, limit - done,
                                  static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = last_error();
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
        // A plain file read short has ended.
        if (done < limit) break;
    }
    bytes.resize(done);
    return bytes;
}

ErrorCode Folder::write_small(const fs::path& name, std::string_view bytes) const {
    File file(
        ::openat(fd_of(handle_), name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!file.is_open()) return last_error();
    std::span<const std::uint8_t> rest(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                       bytes.size());
    for (off_t at = 0; !rest.empty();) {
        const ssize_t n = ::pwrite(fd_of(file.handle_), rest.data(), rest.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? last_error() : EIO;
        rest = rest.subspan(static_cast<std::size_t>(n));
        at += n;
    }
    if (::ftruncate(fd_of(file.handle_), static_cast<off_t>(bytes.size())) != 0)
        return last_error();
    return file.close();
}

namespace {

// Whether the file of descriptor `fd` is immutable or append-only: then nothing can replace or
// remove it (nor, for a folder, any name in it), not even its owner.
bool fixed_by_attributes(int fd) {
    int flags = 0;
    return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
           (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
}

}  // namespace

ErrorCode Folder::can_add_files() const {
    int flags = 0;
    if (::ioctl(fd_of(handle_), FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL) != 0)
        return EPERM;
    return ::faccessat(fd_of(handle_), ".", W_OK | X_OK, AT_EACCESS) == 0 ? 0 : last_error();
}

ErrorCode Folder::can_remove_files() const {
    return fixed_by_attributes(fd_of(handle_)) ? EPERM : 0;
}

ErrorCode Folder::can_replace(const fs::path& name) const {
    const int dir = fd_of(handle_);
    struct stat folder {
    }, file{};
    if (::fstat(dir, &folder) != 0) return last_error();
    if (::fstatat(dir, name.c_str(), &file, AT_SYMLINK_NOFOLLOW) != 0) return 0;
    if (fixed_by_attributes(dir)) return EPERM;
    const File opened(::openat(dir, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (opened.is_open() && fixed_by_attributes(fd_of(opened.handle_))) return EPERM;
    // In a folder with the sticky bit (a shared folder such as /tmp), only the owner of a file
    // or of the folder may rename it or remove it.
    const uid_t self = ::geteuid();
    if ((folder.st_mode & S_ISVTX) != 0 && self != 0 && file.st_uid != self &&
        folder.st_uid != self) {
        return EPERM;
    }
    return 0;
}

bool Folder::held_by_another_program(const fs::path&) const { return false; }

void Folder::register_name(const fs::path& name, const FileIdentity& own,
                           const FileIdentity& copy_of) const {
    track(name, handle_, {}, no_handle, own, copy_of);
}

void Folder::forget_name(const fs::path& name) { untrack(name); }

bool held_for_a_moment(ErrorCode) { return false; }

bool held_by_another(ErrorCode) { return false; }

bool name_taken(ErrorCode error) { return error == EEXIST; }

bool name_missing(ErrorCode error) { return error == ENOENT; }

bool access_denied(ErrorCode error) { return error == EACCES || error == EPERM; }

// ---- FolderLock ---------------------------------------------------------------------------

namespace {

// What one try at a lock found.
enum class Attempt : std::uint8_t { held, busy, impossible };

// The folder's own lock (flock); impossible where the file system cannot lock.
Attempt folder_attempt(int fd) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return Attempt::held;
    return errno == EWOULDBLOCK || errno == EINTR ? Attempt::busy : Attempt::impossible;
}

// The lock of the machine's own for a folder that cannot be locked: a socket bound to an
// abstract name (no file anywhere) made from the folder's identity, which only one process can
// hold and which the kernel lets go of when that process ends. Held: the socket in `socket`;
// impossible: why in `error`.
Attempt machine_attempt(const FileIdentity& folder, int& socket, ErrorCode& error) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = last_error();
        return Attempt::impossible;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name =
        "palette-gen-lock-" + std::to_string(folder.device) + "-" + std::to_string(folder.file);
    std::copy(name.begin(), name.end(), address.sun_path + 1);  // sun_path[0] stays 0: abstract
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
        socket = fd;
        return Attempt::held;
    }
    const ErrorCode bound = last_error();
    ::close(fd);
    if (bound == EADDRINUSE) return Attempt::busy;
    error = bound;
    return Attempt::impossible;
}

}  // namespace

FolderLock::FolderLock(const Folder& folder, std::chrono::milliseconds notice,
                       std::chrono::milliseconds limit, const std::function<void()>& on_wait)
    : held_(folder.handle_) {
    const auto start = std::chrono::steady_clock::now();
    std::optional<FileIdentity> by_machine;  // the folder's, once it cannot be locked itself
    for (bool noticed = false;;) {
        Attempt attempt = Attempt::busy;
        if (!by_machine) {
            attempt = folder_attempt(fd_of(held_));
            if (attempt == Attempt::impossible) by_machine = folder.own_identity(error_);
            if (error_) return;
        }
        int socket = -1;
        if (by_machine) attempt = machine_attempt(*by_machine, socket, error_);
        if (attempt == Attempt::impossible) return;
        if (attempt == Attempt::held) {
            locked_ = socket < 0;
            own_handle_ = socket >= 0;
            if (own_handle_) held_ = socket;
            return;
        }
        const auto waited = std::chrono::steady_clock::now() - start;
        timed_out_ = waited >= limit;
        if (timed_out_) return;
        if (!noticed && waited >= notice) on_wait();
        noticed = noticed || waited >= notice;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

FolderLock::FolderLock(FolderLock&& other) noexcept
    : held_(std::exchange(other.held_, no_handle)),
      locked_(std::exchange(other.locked_, false)),
      own_handle_(std::exchange(other.own_handle_, false)),
      timed_out_(other.timed_out_),
      error_(other.error_) {}

FolderLock::~FolderLock() {
    if (locked_) flock(fd_of(held_), LOCK_UN);
    if (own_handle_) ::close(fd_of(held_));
}

unsigned long process_id() { return static_cast<unsigned long>(::getpid()); }

}  // namespace platform
