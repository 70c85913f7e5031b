#include "program/output_file.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "program/file_names.hpp"
#include "program/input_file.hpp"
#include "program/interruptions.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace program {
namespace {

namespace fs = std::filesystem;

// Temporary files are named "<output>.<unique>.palette-gen.tmp", so that a run knows the
// leftovers of runs that were stopped before they could remove their own.
constexpr std::string_view temporary_suffix = ".palette-gen.tmp";

fs::path::string_type native(std::string_view ascii) {
    return fs::path::string_type(ascii.begin(), ascii.end());
}

bool is_temporary_of(const fs::path::string_type& name, const fs::path& output) {
    const fs::path::string_type prefix = output.native() + native(".");
    const fs::path::string_type suffix = native(temporary_suffix);
    return name.size() > prefix.size() + suffix.size() && name.starts_with(prefix) &&
           name.ends_with(suffix);
}

// A name no other run uses at the same time: the process ID and a clock reading.
fs::path temporary_name(const fs::path& output) {
    static std::atomic<unsigned> counter{0};
#ifdef _WIN32
    const auto pid = static_cast<unsigned long>(GetCurrentProcessId());
#else
    const auto pid = static_cast<unsigned long>(getpid());
#endif
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::string unique = std::to_string(pid) + "-" + std::to_string(now % 1000000007) + "-" +
                               std::to_string(counter++);
    fs::path name = output;
    name += native("." + unique + std::string(temporary_suffix));
    return name;
}

constexpr std::size_t compare_chunk = std::size_t{1} << 20;

// Compares what is written with the old output as it goes, so that an identical output is known
// once it is complete, without reading either file again.
class Comparison {
  public:
    bool same_so_far = false;
    std::uint64_t old_size = 0;
    std::uint64_t written = 0;

    bool same() const { return same_so_far && written == old_size; }
};

#ifdef _WIN32

[[noreturn]] void fail(MessageId id, const fs::path& name, DWORD code) {
    throw OutputError({id, {display_path(name), SystemError{code}}});
}

class Handle {
  public:
    explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { close(); }
    HANDLE get() const { return h_; }
    bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    void reset(HANDLE h) {
        close();
        h_ = h;
    }
    void close() {
        if (valid()) CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
    }

  private:
    HANDLE h_;
};

bool is_read_only(const fs::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

bool in_use(DWORD code) {
    return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION ||
           code == ERROR_UNABLE_TO_REMOVE_REPLACED || code == ERROR_USER_MAPPED_FILE;
}

// One lock per folder, a named mutex derived from the folder's volume and file ID, so that every
// path to the folder finds the same one; the system releases it when the process ends.
class FolderLock {
  public:
    explicit FolderLock(const fs::path& folder) {
        const fs::path where = folder.empty() ? fs::path(L".") : folder;
        Handle dir(CreateFileW(where.c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        BY_HANDLE_FILE_INFORMATION info{};
        if (!dir.valid() || !GetFileInformationByHandle(dir.get(), &info)) return;
        const std::wstring name =
            L"Local\\palette-gen-" + std::to_wstring(info.dwVolumeSerialNumber) + L"-" +
            std::to_wstring(info.nFileIndexHigh) + L"-" + std::to_wstring(info.nFileIndexLow);
        mutex_ = CreateMutexW(nullptr, FALSE, name.c_str());
        if (!mutex_) return;
        const DWORD waited = WaitForSingleObject(mutex_, INFINITE);
        owned_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock() {
        if (owned_) ReleaseMutex(mutex_);
        if (mutex_) CloseHandle(mutex_);
    }

  private:
    HANDLE mutex_ = nullptr;
    bool owned_ = false;
};

// Removes the temporary files of runs that ended without removing theirs: a live run holds its
// own open without delete sharing, so deleting it fails.
void remove_leftovers(const fs::path& folder, const fs::path& output, const fs::path& own) {
    const fs::path pattern = folder / fs::path(output.native() + L".*" + native(temporary_suffix));
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const fs::path::string_type name = found.cFileName;
        if (name != own.native() && is_temporary_of(name, output))
            DeleteFileW((folder / name).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

bool same_files(const fs::path& a, const fs::path& b) {
    auto open = [](const fs::path& p) {
        return CreateFileW(p.c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    Handle fa(open(a)), fb(open(b));
    if (!fa.valid() || !fb.valid()) return false;
    std::vector<char> ba(compare_chunk), bb(compare_chunk);
    for (;;) {
        DWORD na = 0, nb = 0;
        if (!ReadFile(fa.get(), ba.data(), static_cast<DWORD>(ba.size()), &na, nullptr) ||
            !ReadFile(fb.get(), bb.data(), static_cast<DWORD>(bb.size()), &nb, nullptr) ||
            na != nb || std::memcmp(ba.data(), bb.data(), na) != 0) {
            return false;
        }
        if (na == 0) return true;
    }
}

InputFile::Identity identity_at(const fs::path& path) {
    Handle h(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return h.valid() ? identity_of(h.get()) : InputFile::Identity{};
}

}  // namespace

OutputOutcome write_output(const fs::path& folder, const fs::path& output, const fs::path& backup,
                           const std::function<void(const formats::ByteSink&)>& produce,
                           const std::function<void()>& before_commit) {
    const fs::path target = folder / output;
    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw OutputError({MessageId::output_is_folder, {display_path(output)}});
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY))
        throw OutputError({MessageId::output_read_only, {display_path(output)}});

    fs::path temp_name;
    Handle temp;
    {
        const FolderLock lock(folder);
        for (unsigned attempt = 0; !temp.valid(); ++attempt) {
            temp_name = temporary_name(output);
            // No delete sharing: while this run lives, no other run can remove the file.
            temp.reset(CreateFileW((folder / temp_name).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                   nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!temp.valid() && (GetLastError() != ERROR_FILE_EXISTS || attempt > 100))
                fail(MessageId::output_cannot_create, output, GetLastError());
        }
    }
    const fs::path temp_path = folder / temp_name;
    struct Removal {
        const fs::path& path;
        Handle& handle;
        bool landed = false;
        ~Removal() {
            handle.close();
            if (!landed) DeleteFileW(path.c_str());
        }
    } removal{temp_path, temp};

    Comparison comparison;
    Handle old(exists ? CreateFileW(target.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                      : INVALID_HANDLE_VALUE);
    const InputFile::Identity old_identity =
        old.valid() ? identity_of(old.get()) : InputFile::Identity{};
    if (old_identity != InputFile::Identity{}) {
        comparison.same_so_far = true;
        comparison.old_size = old_identity.size;
    }
    std::vector<char> old_bytes;

    produce([&](std::span<const std::uint8_t> bytes) {
        if (comparison.same_so_far) {
            old_bytes.resize(bytes.size());
            DWORD n = 0;
            comparison.same_so_far = ReadFile(old.get(), old_bytes.data(),
                                              static_cast<DWORD>(bytes.size()), &n, nullptr) &&
                                     n == bytes.size() &&
                                     std::memcmp(old_bytes.data(), bytes.data(), n) == 0;
        }
        comparison.written += bytes.size();
        while (!bytes.empty()) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
            DWORD written = 0;
            if (!WriteFile(temp.get(), bytes.data(), chunk, &written, nullptr) || written == 0)
                fail(MessageId::output_cannot_write, output, GetLastError());
            bytes = bytes.subspan(written);
        }
    });
    old.close();

    const FolderLock lock(folder);
    temp.close();
    before_commit();
    remove_leftovers(folder, output, temp_name);
    const bool still_exists = GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (still_exists) {
        // Another run may have replaced the output meanwhile: then compare with what is there.
        const bool untouched =
            old_identity != InputFile::Identity{} && identity_at(target) == old_identity;
        if (untouched ? comparison.same() : same_files(temp_path, target))
            return OutputOutcome::unchanged;
    }

    // A stage editor may hold the output open for a moment; retry for about two seconds.
    for (int attempt = 0;; ++attempt) {
        const BOOL moved =
            still_exists
                ? ReplaceFileW(target.c_str(), temp_path.c_str(), (folder / backup).c_str(),
                               REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS,
                               nullptr, nullptr)
                : MoveFileExW(temp_path.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING);
        if (moved) {
            removal.landed = true;
            return still_exists ? OutputOutcome::replaced_with_backup : OutputOutcome::written;
        }
        const DWORD code = GetLastError();
        if (code == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
            // The old output went to the backup name, but the new one could not take its
            // place: put the old one back.
            MoveFileExW((folder / backup).c_str(), target.c_str(), 0);
        }
        if (in_use(code) && attempt < 20) {
            Sleep(100);
            continue;
        }
        if (is_read_only(target))
            throw OutputError({MessageId::output_read_only, {display_path(output)}});
        if (in_use(code)) throw OutputError({MessageId::output_in_use, {display_path(output)}});
        if (is_read_only(folder / backup))
            throw OutputError({MessageId::output_read_only, {display_path(backup)}});
        fail(MessageId::output_cannot_replace, output, code);
    }
}

#else

[[noreturn]] void fail(MessageId id, const fs::path& name, int code) {
    throw OutputError({id, {display_path(name), SystemError{static_cast<std::uint32_t>(code)}}});
}

class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { close(); }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset(int fd) {
        close();
        fd_ = fd;
    }
    int close() {
        const int result = fd_ >= 0 ? ::close(fd_) : 0;
        fd_ = -1;
        return result;
    }

  private:
    int fd_;
};

// One lock per folder, on the folder's own descriptor; the system releases it when the process
// ends. Where the file system cannot lock, the run goes on unlocked.
class FolderLock {
  public:
    explicit FolderLock(int folder) : fd_(folder) {
        while (flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) return;
        }
        locked_ = true;
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock() {
        if (locked_) flock(fd_, LOCK_UN);
    }

  private:
    int fd_;
    bool locked_ = false;
};

void write_all(int fd, std::span<const std::uint8_t> bytes, const fs::path& output) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail(MessageId::output_cannot_write, output, n < 0 ? errno : EIO);
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
}

bool read_all(int fd, char* data, std::size_t size, off_t at) {
    while (size > 0) {
        const ssize_t n = ::pread(fd, data, size, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
        at += n;
    }
    return true;
}

// Removes the temporary files of runs that ended without removing theirs: a live run holds a
// lock on its own, so only leftovers can be locked here.
void remove_leftovers(int folder, const fs::path& output, const fs::path& own) {
    const int fd = ::dup(folder);
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0) ::close(fd);
        return;
    }
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == own.native() || !is_temporary_of(name, output)) continue;
        const Descriptor leftover(
            ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (leftover.valid() && flock(leftover.get(), LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(folder, name.c_str(), 0);
    }
    ::closedir(dir);
}

bool same_files(int folder, const fs::path& a, const fs::path& b) {
    const Descriptor fa(::openat(folder, a.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    const Descriptor fb(::openat(folder, b.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat sa {
    }, sb{};
    if (!fa.valid() || !fb.valid() || ::fstat(fa.get(), &sa) != 0 || ::fstat(fb.get(), &sb) != 0 ||
        !S_ISREG(sb.st_mode) || sa.st_size != sb.st_size) {
        return false;
    }
    std::vector<char> ba(compare_chunk), bb(compare_chunk);
    for (off_t at = 0; at < sa.st_size;) {
        const auto n = static_cast<std::size_t>(
            std::min<off_t>(static_cast<off_t>(compare_chunk), sa.st_size - at));
        if (!read_all(fa.get(), ba.data(), n, at) || !read_all(fb.get(), bb.data(), n, at) ||
            std::memcmp(ba.data(), bb.data(), n) != 0) {
            return false;
        }
        at += static_cast<off_t>(n);
    }
    return true;
}

// Makes `backup` a copy of the output where the file system cannot link.
void copy_file(int folder, const fs::path& from, const fs::path& to, const fs::path& backup) {
    const Descriptor in(::openat(folder, from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!in.valid()) fail(MessageId::backup_cannot_keep, backup, errno);
    Descriptor out(::openat(folder, to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!out.valid()) fail(MessageId::backup_cannot_keep, backup, errno);
    std::vector<std::uint8_t> buffer(compare_chunk);
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(MessageId::backup_cannot_keep, backup, errno);
        if (n == 0) break;
        write_all(out.get(), std::span(buffer.data(), static_cast<std::size_t>(n)), backup);
    }
    if (out.close() != 0) fail(MessageId::backup_cannot_keep, backup, errno);
}

}  // namespace

OutputOutcome write_output(const fs::path& folder, const fs::path& output, const fs::path& backup,
                           const std::function<void(const formats::ByteSink&)>& produce,
                           const std::function<void()>& before_commit) {
    const fs::path where = folder.empty() ? fs::path(".") : folder;
    const Descriptor dir(::open(where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) fail(MessageId::output_cannot_create, output, errno);
    struct stat old_status {};
    const bool exists = ::fstatat(dir.get(), output.c_str(), &old_status, 0) == 0;
    if (exists && S_ISDIR(old_status.st_mode))
        throw OutputError({MessageId::output_is_folder, {display_path(output)}});

    // The temporary file is made and locked under the folder lock, so that no run that removes
    // leftovers can find it unlocked.
    fs::path temp_name;
    Descriptor temp;
    {
        const FolderLock lock(dir.get());
        for (unsigned attempt = 0;; ++attempt) {
            temp_name = temporary_name(output);
            const int fd = ::openat(dir.get(), temp_name.c_str(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                temp.reset(fd);
                break;
            }
            if (errno != EEXIST || attempt > 100)
                fail(MessageId::output_cannot_create, output, errno);
        }
        flock(temp.get(), LOCK_EX | LOCK_NB);
    }
    remove_on_interruption(folder / temp_name);
    struct Removal {
        int folder;
        const fs::path& name;
        bool landed = false;
        ~Removal() {
            if (!landed) ::unlinkat(folder, name.c_str(), 0);
            remove_on_interruption({});
        }
    } removal{dir.get(), temp_name};

    Comparison comparison;
    const Descriptor old(
        exists ? ::openat(dir.get(), output.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1);
    struct stat old_opened {};
    const bool old_regular =
        old.valid() && ::fstat(old.get(), &old_opened) == 0 && S_ISREG(old_opened.st_mode);
    if (old_regular) {
        comparison.same_so_far = true;
        comparison.old_size = static_cast<std::uint64_t>(old_opened.st_size);
    }
    std::vector<char> old_bytes;

    produce([&](std::span<const std::uint8_t> bytes) {
        if (comparison.same_so_far) {
            old_bytes.resize(bytes.size());
            comparison.same_so_far = comparison.written + bytes.size() <= comparison.old_size &&
                                     read_all(old.get(), old_bytes.data(), bytes.size(),
                                              static_cast<off_t>(comparison.written)) &&
                                     std::memcmp(old_bytes.data(), bytes.data(), bytes.size()) == 0;
        }
        comparison.written += bytes.size();
        write_all(temp.get(), bytes, output);
    });

    const FolderLock lock(dir.get());
    before_commit();
    remove_leftovers(dir.get(), output, temp_name);
    struct stat now {};
    const bool still_exists = ::fstatat(dir.get(), output.c_str(), &now, 0) == 0;
    if (still_exists) {
        // Another run may have replaced the output meanwhile: then compare with what is there.
        const bool untouched = old_regular && identity_of(now) == identity_of(old_opened);
        if (untouched ? comparison.same() : same_files(dir.get(), temp_name, output))
            return OutputOutcome::unchanged;
    }
    if (temp.close() != 0) fail(MessageId::output_cannot_write, output, errno);

    if (still_exists) {
        // The old output gets a second name first, which then replaces the old backup: the
        // output name holds the old output until the new one takes its place.
        const fs::path link_name = temporary_name(output);
        if (::linkat(dir.get(), output.c_str(), dir.get(), link_name.c_str(), 0) != 0) {
            const int code = errno;
            if (code != EPERM && code != EXDEV && code != ENOTSUP && code != EOPNOTSUPP &&
                code != EMLINK && code != ENOSYS) {
                fail(MessageId::backup_cannot_keep, backup, code);
            }
            copy_file(dir.get(), output, link_name, backup);
        }
        if (::renameat(dir.get(), link_name.c_str(), dir.get(), backup.c_str()) != 0) {
            const int code = errno;
            ::unlinkat(dir.get(), link_name.c_str(), 0);
            fail(MessageId::backup_cannot_keep, backup, code);
        }
    }
    if (::renameat(dir.get(), temp_name.c_str(), dir.get(), output.c_str()) != 0)
        fail(MessageId::output_cannot_replace, output, errno);
    removal.landed = true;
    return still_exists ? OutputOutcome::replaced_with_backup : OutputOutcome::written;
}

#endif

}  // namespace program
