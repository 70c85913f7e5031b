#include "platform/files_windows.hpp"

#include <windows.h>

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.hpp"
#include "platform/interruptions.hpp"

namespace platform {
namespace {

namespace fs = std::filesystem;

// NOLINTNEXTLINE(performance-no-int-to-ptr): files.hpp keeps a handle as an integer.
HANDLE handle_of(NativeHandle h) { return reinterpret_cast<HANDLE>(h); }
NativeHandle native(HANDLE h) {
    return h == INVALID_HANDLE_VALUE || h == nullptr ? no_handle
                                                     : reinterpret_cast<NativeHandle>(h);
}

// Sets `fault`; for the calls that give a value or why there is none.
template <class T = File>
T faulted(FileFault& fault, FileFault::Kind kind, ErrorCode code = 0, std::uint64_t size = 0) {
    fault = {kind, code, size};
    return T{};
}

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE open_to_read(const fs::path& path, DWORD sharing) {
    return CreateFileW(path.c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::int64_t ticks(LARGE_INTEGER t) { return static_cast<std::int64_t>(t.QuadPart); }

// The identity from the handle: the 128-bit file ID where the file system has one (ReFS), the
// change time where it keeps one (not FAT).
FileIdentity identity_of(HANDLE h) {
    FileIdentity id;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) return id;
    id.device = info.dwVolumeSerialNumber;
    id.file = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    id.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    id.modified =
        static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                  info.ftLastWriteTime.dwLowDateTime);
    FILE_ID_INFO ids{};
    if (GetFileInformationByHandleEx(h, FileIdInfo, &ids, sizeof ids)) {
        id.device = ids.VolumeSerialNumber;
        std::uint64_t low = 0, high = 0;
        for (int i = 0; i < 8; ++i) {
            low |= std::uint64_t{ids.FileId.Identifier[i]} << (8 * i);
            high |= std::uint64_t{ids.FileId.Identifier[8 + i]} << (8 * i);
        }
        id.file = low;
        id.file_high = high;
    }
    FILE_BASIC_INFO basic{};
    if (GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)) {
        id.modified = ticks(basic.LastWriteTime);
        id.changed = ticks(basic.ChangeTime);
    }
    return id;
}

// A path that the system takes at any length: beyond MAX_PATH it needs the \\?\ form, which
// in turn needs a whole path with backslashes.
fs::path long_form(const fs::path& path) {
    const std::wstring& text = path.native();
    if (text.size() < MAX_PATH - 20 || text.starts_with(L"\\\\?\\")) return path;
    const DWORD n = GetFullPathNameW(text.c_str(), 0, nullptr, nullptr);
    if (n == 0) return path;
    std::wstring whole(n, L'\0');
    const DWORD written = GetFullPathNameW(text.c_str(), n, whole.data(), nullptr);
    whole.resize(written);
    if (whole.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + whole.substr(2);
    return L"\\\\?\\" + whole;
}

// The reparse tag of a name, when it is a reparse point.
std::optional<DWORD> reparse_tag(const fs::path& path) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return std::nullopt;
    FindClose(search);
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) return std::nullopt;
    return found.dwReserved0;
}

}  // namespace

void delete_if_still(const std::wstring& path, const FileIdentity& own,
                     const FileIdentity& copy_of) {
    const HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | DELETE, share_all, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    const FileIdentity now = identity_of(h);
    if ((own.file != 0 && now.same_file(own)) || (copy_of.file != 0 && now.same_bytes(copy_of))) {
        FILE_DISPOSITION_INFO disposition{TRUE};
        SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition);
    }
    CloseHandle(h);
}

// ---- Mapping ------------------------------------------------------------------------------

Mapping::~Mapping() {
    if (data_) UnmapViewOfFile(data_);
}

// ---- File ---------------------------------------------------------------------------------

FileIdentity File::identity(ErrorCode& error) const {
    const FileIdentity id = identity_of(handle_of(handle_));
    error = id == FileIdentity{} ? GetLastError() : 0;
    return id;
}

Mapping File::map(std::uint64_t size, FileFault& fault) const {
    fault = {};
    if (size == 0) return {};
    if (size > std::numeric_limits<std::size_t>::max())
        return faulted<Mapping>(fault, FileFault::Kind::too_large, 0, size);
    const HANDLE mapping =
        CreateFileMappingW(handle_of(handle_), nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!mapping) return faulted<Mapping>(fault, FileFault::Kind::cannot_read, GetLastError());
    // The view keeps the mapping alive once its handle is closed. Windows reads the pages as
    // they are touched.
    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    const DWORD code = GetLastError();
    CloseHandle(mapping);
    if (!view) return faulted<Mapping>(fault, FileFault::Kind::cannot_read, code);
    return {static_cast<const std::uint8_t*>(view), static_cast<std::size_t>(size)};
}

std::string File::read_up_to(std::size_t limit, FileFault& fault) const {
    fault = {};
    ErrorCode error = 0;
    const std::uint64_t size = identity(error).size;
    if (error) return faulted<std::string>(fault, FileFault::Kind::cannot_read, error);
    if (size > limit) return faulted<std::string>(fault, FileFault::Kind::too_large, 0, size);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD n = 0;
        if (!ReadFile(handle_of(handle_), bytes.data() + done,
                      static_cast<DWORD>(bytes.size() - done), &n, nullptr)) {
            return faulted<std::string>(fault, FileFault::Kind::cannot_read, GetLastError());
        }
        if (n == 0) break;
        done += n;
    }
    bytes.resize(done);
    return bytes;
}

ErrorCode File::read_at(std::uint64_t offset, std::span<std::uint8_t> bytes) const {
    while (!bytes.empty()) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD n = 0;
        if (!ReadFile(handle_of(handle_), bytes.data(), want, &n, &at)) {
            const DWORD error = GetLastError();
            return error == ERROR_HANDLE_EOF ? end_of_file : error;
        }
        if (n == 0) return end_of_file;
        bytes = bytes.subspan(n);
        offset += n;
    }
    return 0;
}

ErrorCode File::write_all(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(handle_of(handle_), bytes.data(), want, &written, nullptr))
            return GetLastError();
        if (written == 0) return ERROR_WRITE_FAULT;
        bytes = bytes.subspan(written);
    }
    return 0;
}

ErrorCode File::append_from(const File& from, std::uint64_t length) {
    std::vector<std::uint8_t> buffer(io_chunk);
    for (std::uint64_t at = 0; at < length;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(io_chunk, length - at));
        const std::span<std::uint8_t> part = std::span(buffer).first(n);
        if (const ErrorCode e = from.read_at(at, part)) return e;
        if (const ErrorCode e = write_all(part)) return e;
        at += n;
    }
    return 0;
}

ErrorCode File::close() {
    if (handle_ == no_handle) return 0;
    return CloseHandle(handle_of(std::exchange(handle_, no_handle))) ? 0 : GetLastError();
}

PathKind kind_of_path(const fs::path& path) {
    const DWORD attributes = GetFileAttributesW(long_form(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::missing;
    return attributes & FILE_ATTRIBUTE_DIRECTORY ? PathKind::folder : PathKind::file;
}

// ---- Folder -------------------------------------------------------------------------------

Folder Folder::open(const fs::path& path, ErrorCode& error) {
    Folder folder;
    folder.path_ = long_form(path.empty() ? fs::path(L".") : path);
    const HANDLE h = CreateFileW(folder.path_.c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    error = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    folder.handle_ = native(h);
    return folder;
}

Folder::Folder(Folder&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, no_handle)) {}

Folder::~Folder() {
    if (handle_ != no_handle) CloseHandle(handle_of(handle_));
}

FileIdentity Folder::own_identity(ErrorCode& error) const {
    const FileIdentity id = identity_of(handle_of(handle_));
    error = id == FileIdentity{} ? GetLastError() : 0;
    return id;
}

std::vector<fs::path> Folder::names(const fs::path& inside) const {
    std::vector<fs::path> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((path_ / inside / L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..") names.emplace_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

Entry Folder::entry(const fs::path& name) const {
    const fs::path path = path_ / name;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
        return {Entry::Kind::unknown, false, {}, error};
    }
    // Symbolic links and junctions name another place; other reparse points (cloud files, as
    // OneDrive keeps the Desktop and Documents) are files like any other.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        const std::optional<DWORD> tag = reparse_tag(path);
        if (tag && IsReparseTagNameSurrogate(*tag)) return {Entry::Kind::link, false, {}, 0};
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return {Entry::Kind::folder, false, {}, 0};
    const HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {Entry::Kind::unknown, false, {}, GetLastError()};
    const bool disk = GetFileType(h) == FILE_TYPE_DISK;
    const FileIdentity identity = identity_of(h);
    CloseHandle(h);
    if (!disk) return {Entry::Kind::other, false, {}, 0};
    return {Entry::Kind::file, (attributes & FILE_ATTRIBUTE_READONLY) != 0, identity, 0};
}

std::optional<FileIdentity> Folder::identity(const fs::path& name) const {
    const HANDLE h = CreateFileW((path_ / name).c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    const FileIdentity id = identity_of(h);
    CloseHandle(h);
    return id;
}

File Folder::open_input(const fs::path& name, FileFault& fault) const {
    fault = {};
    const fs::path path = path_ / name;
    HANDLE h = open_to_read(path, FILE_SHARE_READ);
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION)
        h = open_to_read(path, share_all);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return faulted(fault, FileFault::Kind::folder);
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            return faulted(fault, FileFault::Kind::missing, code);
        if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION)
            return faulted(fault, FileFault::Kind::in_use, code);
        return faulted(fault, FileFault::Kind::cannot_open, code);
    }
    File file(native(h));
    if (GetFileType(h) != FILE_TYPE_DISK) return faulted(fault, FileFault::Kind::not_a_file);
    return file;
}

File Folder::open_for_reading(const fs::path& name, ErrorCode& error) const {
    const HANDLE h = open_to_read(path_ / name, share_all);
    error = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    return File(native(h));
}

File Folder::open_to_replace(const fs::path& name, ErrorCode& error) const {
    const HANDLE h = CreateFileW((path_ / name).c_str(), GENERIC_READ | DELETE, share_all, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    error = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    return File(native(h));
}

File Folder::create_temporary(const fs::path& name, ErrorCode& error) const {
    HANDLE h = INVALID_HANDLE_VALUE;
    with_interruptions_held([&] {
        // No delete sharing: while this process lives, no other run can remove the file. Delete
        // access, so that an interruption can mark it to go when the process ends.
        h = CreateFileW((path_ / name).c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        error = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
        if (h == INVALID_HANDLE_VALUE) return;
        HANDLE marker = nullptr;
        const HANDLE self = GetCurrentProcess();
        if (DuplicateHandle(self, h, self, &marker, 0, FALSE, DUPLICATE_SAME_ACCESS))
            track(name, handle_, path_ / name, native(marker), identity_of(h), {});
    });
    return File(native(h));
}

std::vector<fs::path> Folder::unheld(
    const std::function<bool(const fs::path&)>& is_leftover) const {
    std::vector<fs::path> found;
    for (const fs::path& name : names()) {
        if (!is_leftover(name)) continue;
        // A live run holds its own without delete sharing.
        const HANDLE h = CreateFileW((path_ / name).c_str(), DELETE, share_all, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h == INVALID_HANDLE_VALUE) continue;
        CloseHandle(h);
        found.push_back(name);
    }
    return found;
}

ErrorCode Folder::link(const File&, const fs::path& name, const fs::path& to) const {
    return CreateHardLinkW((path_ / to).c_str(), (path_ / name).c_str(), nullptr) ? 0
                                                                                  : GetLastError();
}

bool Folder::cannot_link(ErrorCode error) {
    return error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED ||
           error == ERROR_NOT_SAME_DEVICE || error == ERROR_TOO_MANY_LINKS;
}

ErrorCode Folder::copy(const File& file, const fs::path& to) const {
    const fs::path target = path_ / to;
    HANDLE out = INVALID_HANDLE_VALUE;
    ErrorCode error = 0;
    with_interruptions_held([&] {
        out = CreateFileW(target.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        error = out == INVALID_HANDLE_VALUE ? GetLastError() : 0;
        HANDLE marker = nullptr;
        const HANDLE self = GetCurrentProcess();
        if (!error && DuplicateHandle(self, out, self, &marker, 0, FALSE, DUPLICATE_SAME_ACCESS))
            track(to, handle_, target, native(marker), identity_of(out), {});
    });
    if (error) return error;
    File copied(native(out));
    const std::uint64_t size = file.identity(error).size;
    if (error) {
        (void)copied.close();
        untrack(to);
        DeleteFileW(target.c_str());
        return error;
    }
    std::vector<std::uint8_t> buffer(io_chunk);
    for (std::uint64_t at = 0; at < size && !error;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(io_chunk, size - at));
        const std::span<std::uint8_t> part = std::span(buffer).first(n);
        error = file.read_at(at, part);
        if (error == end_of_file) error = ERROR_HANDLE_EOF;
        if (!error) error = copied.write_all(part);
        at += n;
    }
    if (const ErrorCode closed = copied.close(); !error) error = closed;
    if (error) {
        untrack(to);
        DeleteFileW(target.c_str());
    }
    return error;
}

ErrorCode Folder::rename(const fs::path& from, const fs::path& to) const {
    return MoveFileExW((path_ / from).c_str(), (path_ / to).c_str(), MOVEFILE_REPLACE_EXISTING)
               ? 0
               : GetLastError();
}

ErrorCode Folder::rename_no_replace(const fs::path& from, const fs::path& to) const {
    return MoveFileExW((path_ / from).c_str(), (path_ / to).c_str(), 0) ? 0 : GetLastError();
}

ErrorCode Folder::exchange(const fs::path&, const fs::path&) const { return ERROR_NOT_SUPPORTED; }

bool Folder::exchange_unsupported(ErrorCode error) { return error == ERROR_NOT_SUPPORTED; }

ErrorCode Folder::remove(const fs::path& name) const {
    return DeleteFileW((path_ / name).c_str()) ? 0 : GetLastError();
}

ErrorCode Folder::make_folder(const fs::path& name) const {
    const fs::path path = path_ / name;
    if (CreateDirectoryW(path.c_str(), nullptr)) return 0;
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS) return error;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    const bool folder = attributes != INVALID_FILE_ATTRIBUTES &&
                        (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
                        !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    return folder ? 0 : ERROR_DIRECTORY;
}

std::string Folder::read_small(const fs::path& name, std::size_t limit, ErrorCode& error) const {
    const File file(native(open_to_read(path_ / name, share_all)));
    error = file.is_open() ? 0 : GetLastError();
    if (!file.is_open()) return {};
    std::string bytes(limit, '\0');
    std::size_t done = 0;
    while (done < limit) {
        DWORD n = 0;
        if (!ReadFile(handle_of(file.handle_), bytes.data() + done,
                      static_cast<DWORD>(limit - done), &n, nullptr)) {
            error = GetLastError();
            break;
        }
        if (n == 0) break;
        done += n;
    }
    bytes.resize(done);
    return bytes;
}

ErrorCode Folder::write_small(const fs::path& name, std::string_view bytes) const {
    File file(native(CreateFileW((path_ / name).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)));
    if (!file.is_open()) return GetLastError();
    if (const ErrorCode e = file.write_all(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())))
        return e;
    if (!SetEndOfFile(handle_of(file.handle_))) return GetLastError();
    return file.close();
}

ErrorCode Folder::can_remove_files() const { return 0; }

ErrorCode Folder::can_replace(const fs::path&) const { return 0; }

ErrorCode Folder::can_add_files() const {
    const HANDLE h = CreateFileW(path_.c_str(), FILE_ADD_FILE, share_all, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return GetLastError();
    CloseHandle(h);
    return 0;
}

bool Folder::held_by_another_program(const fs::path& name) const {
    // Replacing a file needs delete access to it, which a program that holds it open without
    // delete sharing refuses to everyone.
    const HANDLE h = CreateFileW((path_ / name).c_str(), DELETE, share_all, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return false;
    }
    const DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

void Folder::register_name(const fs::path& name, const FileIdentity& own,
                           const FileIdentity& copy_of) const {
    track(name, handle_, path_ / name, no_handle, own, copy_of);
}

void Folder::forget_name(const fs::path& name) { untrack(name); }

bool held_by_another(ErrorCode error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

bool held_for_a_moment(ErrorCode error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
           error == ERROR_ACCESS_DENIED || error == ERROR_USER_MAPPED_FILE;
}

bool name_taken(ErrorCode error) { return error == ERROR_FILE_EXISTS; }

bool name_missing(ErrorCode error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool access_denied(ErrorCode error) { return error == ERROR_ACCESS_DENIED; }

// ---- FolderLock ---------------------------------------------------------------------------

// A named mutex derived from the folder's volume and file ID, so that every path to the folder
// finds the same one; the system releases it when the process ends.
FolderLock::FolderLock(const Folder& folder, std::chrono::milliseconds notice,
                       std::chrono::milliseconds limit, const std::function<void()>& on_wait) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (folder.handle_ == no_handle ||
        !GetFileInformationByHandle(handle_of(folder.handle_), &info)) {
        error_ = GetLastError();
        return;
    }
    const std::wstring name = L"Local\\palette-gen-" + std::to_wstring(info.dwVolumeSerialNumber) +
                              L"-" + std::to_wstring(info.nFileIndexHigh) + L"-" +
                              std::to_wstring(info.nFileIndexLow);
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    if (!mutex) {
        error_ = GetLastError();
        return;
    }
    held_ = native(mutex);
    own_handle_ = true;
    DWORD waited = WaitForSingleObject(mutex, static_cast<DWORD>(notice.count()));
    if (waited == WAIT_TIMEOUT) {
        on_wait();
        waited = WaitForSingleObject(mutex, static_cast<DWORD>((limit - notice).count()));
    }
    locked_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    timed_out_ = waited == WAIT_TIMEOUT;
    if (!locked_ && !timed_out_) error_ = GetLastError();
}

FolderLock::FolderLock(FolderLock&& other) noexcept
    : held_(std::exchange(other.held_, no_handle)),
      locked_(std::exchange(other.locked_, false)),
      own_handle_(std::exchange(other.own_handle_, false)),
      timed_out_(other.timed_out_),
      error_(other.error_) {}

FolderLock::~FolderLock() {
    if (locked_) ReleaseMutex(handle_of(held_));
    if (own_handle_) CloseHandle(handle_of(held_));
}

unsigned long process_id() { return static_cast<unsigned long>(GetCurrentProcessId()); }

}  // namespace platform
