// What the files of both systems do alike, over the calls of files_posix.cpp and
// files_windows.cpp.
#include "platform/files.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace platform {

namespace fs = std::filesystem;

Mapping::Mapping(Mapping&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

Mapping& Mapping::operator=(Mapping&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    return *this;
}

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, no_handle)) {}

File& File::operator=(File&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
}

File::~File() { (void)close(); }

bool Folder::same_contents(const fs::path& a, const fs::path& b, ErrorCode& error) const {
    const File fa = open_for_reading(a, error);
    if (!fa.is_open()) return false;
    const File fb = open_for_reading(b, error);
    if (!fb.is_open()) return false;
    const std::uint64_t size = fa.identity(error).size;
    if (error) return false;
    const std::uint64_t other = fb.identity(error).size;
    if (error || other != size) return false;
    std::vector<std::uint8_t> ba(io_chunk), bb(io_chunk);
    for (std::uint64_t at = 0; at < size;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(io_chunk, size - at));
        error = fa.read_at(at, std::span(ba).first(n));
        if (!error) error = fb.read_at(at, std::span(bb).first(n));
        // A file cut short meanwhile differs.
        if (error == end_of_file) error = 0;
        if (error ||
            !std::equal(ba.begin(), ba.begin() + static_cast<std::ptrdiff_t>(n), bb.begin()))
            return false;
        at += n;
    }
    return true;
}

}  // namespace platform
