/*
 * Opens a file, checks its size and maps it read-only, once with the Windows calls and once with
 * the POSIX ones. Each success hands the mapping to a MappedFile, which alone owns it: moves pass
 * it on and leave the source empty, and the destructor gives it back through unmap. The spans that
 * bytes() returns are valid only while that owner, or the one it was moved to, lives.
 */
#include "generator/mapped_file.hpp"

#include <cstdint>
#include <limits>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace generator {

#ifdef _WIN32

std::optional<MappedFile> MappedFile::map(const std::filesystem::path& path) {
    // Others may keep the file open, as the stage editor does with a stage it shows.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<MappedFile> result;
    LARGE_INTEGER size{};
    // The size must fit size_t, which a file of 4 GiB or more does not in a 32-bit process.
    if (GetFileSizeEx(file, &size) && size.QuadPart >= 0 &&
        static_cast<std::uint64_t>(size.QuadPart) <= std::numeric_limits<std::size_t>::max()) {
        // Windows refuses to map a file of zero length, so an empty one becomes a null pointer
        // with size 0.
        if (size.QuadPart == 0) {
            result = MappedFile(nullptr, 0);
        } else if (const HANDLE mapping =
                       CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr)) {
            // The view keeps the file and the mapping alive after their handles are closed.
            if (const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0)) {
                // The length comes from the file, since the view itself spans whole pages.
                result = MappedFile(static_cast<const std::uint8_t*>(view),
                                    static_cast<std::size_t>(size.QuadPart));
            }
            CloseHandle(mapping);
        }
    }
    CloseHandle(file);
    return result;
}

void MappedFile::unmap() {
    // Null means an empty file or a moved-from object; neither owns a view.
    if (data_) UnmapViewOfFile(data_);
}

#else

std::optional<MappedFile> MappedFile::map(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<MappedFile> result;
    struct stat status {};
    // A folder also opens with O_RDONLY, so the type is tested here.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size >= 0 &&
        static_cast<std::uintmax_t>(status.st_size) <= std::numeric_limits<std::size_t>::max()) {
        const auto size = static_cast<std::size_t>(status.st_size);
        // mmap rejects a length of 0.
        if (size == 0) {
            result = MappedFile(nullptr, 0);
        } else {
            int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
            // Every page is read in order anyway: map them all at once.
            flags |= MAP_POPULATE;
#endif
            void* view = ::mmap(nullptr, size, PROT_READ, flags, fd, 0);
            // Failure is MAP_FAILED, which is not a null pointer.
            if (view != MAP_FAILED)
                result = MappedFile(static_cast<const std::uint8_t*>(view), size);
        }
    }
    ::close(fd);
    return result;
}

void MappedFile::unmap() {
    if (data_) ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

#endif

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    // Without this test a self-move would unmap the bytes it is about to keep.
    if (this != &other) {
        unmap();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

MappedFile::~MappedFile() { unmap(); }

}  // namespace generator
