#include "workbook/zip_directory.hpp"

#include <algorithm>

#include "workbook/little_endian.hpp"
#include "workbook/workbook_error.hpp"

namespace workbook {
namespace {

constexpr std::uint32_t end_signature = 0x06054B50;
constexpr std::uint32_t entry_signature = 0x02014B50;
constexpr std::size_t end_size = 22;
constexpr std::size_t entry_size = 46;
constexpr std::size_t longest_comment = 0xFFFF;

[[noreturn]] void damaged(std::size_t offset) {
    throw WorkbookError(Fault::zip_damaged, {}, offset);
}

// The offset of the end record: the last signature whose record and comment fit the file.
std::size_t find_end(std::string_view file) {
    if (file.size() < end_size) throw WorkbookError(Fault::not_a_zip, {});
    const std::size_t last = file.size() - end_size;
    const std::size_t first = last > longest_comment ? last - longest_comment : 0;
    for (std::size_t at = last + 1; at-- > first;) {
        if (read_u32(file, at) != end_signature) continue;
        if (at + end_size + read_u16(file, at + 20) <= file.size()) return at;
    }
    throw WorkbookError(Fault::not_a_zip, {});
}

// One directory header at `at`, which must fit before `end`; moves `at` past it.
ZipEntry read_entry(std::string_view file, std::size_t& at, std::size_t end) {
    if (end - at < entry_size || read_u32(file, at) != entry_signature) damaged(at);
    ZipEntry e;
    e.flags = read_u16(file, at + 8);
    e.method = read_u16(file, at + 10);
    e.crc32 = read_u32(file, at + 16);
    e.compressed_size = read_u32(file, at + 20);
    e.size = read_u32(file, at + 24);
    const std::size_t name_length = read_u16(file, at + 28);
    const std::size_t extra_length = read_u16(file, at + 30);
    const std::size_t comment_length = read_u16(file, at + 32);
    e.local_header_offset = read_u32(file, at + 42);
    if (e.compressed_size == 0xFFFF'FFFF || e.size == 0xFFFF'FFFF ||
        e.local_header_offset == 0xFFFF'FFFF)
        throw WorkbookError(Fault::zip64, {}, at);
    const std::size_t length = entry_size + name_length + extra_length + comment_length;
    if (end - at < length) damaged(at);
    e.name.assign(file.substr(at + entry_size, name_length));
    at += length;
    return e;
}

}  // namespace

const ZipEntry* ZipDirectory::find(std::string_view name) const {
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const ZipEntry& e) { return e.name == name; });
    return found == entries.end() ? nullptr : &*found;
}

ZipDirectory read_zip_directory(std::string_view file) {
    const std::size_t end = find_end(file);
    const std::uint16_t disk = read_u16(file, end + 4);
    const std::uint16_t directory_disk = read_u16(file, end + 6);
    const std::uint16_t count_here = read_u16(file, end + 8);
    const std::uint16_t count = read_u16(file, end + 10);
    const std::uint32_t size = read_u32(file, end + 12);
    const std::uint32_t offset = read_u32(file, end + 16);
    if (count == 0xFFFF || size == 0xFFFF'FFFF || offset == 0xFFFF'FFFF)
        throw WorkbookError(Fault::zip64, {}, end);
    // A zip split over several disks is no file of a spreadsheet program.
    if (disk != 0 || directory_disk != 0 || count_here != count) damaged(end);
    if (offset > end || size > end - offset) damaged(end);
    ZipDirectory directory;
    directory.offset = offset;
    // Entries are taken as they are found, never made ahead from the count.
    std::size_t at = offset;
    while (at < std::size_t{offset} + size) {
        if (directory.entries.size() == count) damaged(at);
        directory.entries.push_back(read_entry(file, at, std::size_t{offset} + size));
    }
    if (directory.entries.size() != count) damaged(at);
    return directory;
}

}  // namespace workbook
