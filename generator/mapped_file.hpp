// An input file's bytes, mapped read-only into memory instead of copied into a buffer: a large
// stage then costs no fresh memory and no copy before it is parsed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace generator {

class MappedFile {
  public:
    // The whole of a regular file, or nothing when it cannot be opened or mapped. An empty
    // file maps to no bytes.
    static std::optional<MappedFile> map(const std::filesystem::path& path);

    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

  private:
    MappedFile(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    void unmap();

    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace generator
