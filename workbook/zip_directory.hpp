// A zip file's central directory, read from the end of the file: the entries' names, methods,
// sizes and places, each checked against the file before anything uses it.
//
// The end record (22 bytes and a comment of up to 65,535) gives the directory's size and
// offset; the directory is one 46-byte header per entry, each followed by its name, an extra
// field and a comment. The 64-bit form is not read: no workbook that a table fits in needs it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace workbook {

struct ZipEntry {
    std::string name;  // as stored: parts are named in ASCII, with '/' between folders
    std::uint16_t flags = 0;
    std::uint16_t method = 0;  // 0 stored, 8 deflated
    std::uint32_t crc32 = 0;
    std::uint32_t compressed_size = 0;
    std::uint32_t size = 0;  // unpacked
    std::uint32_t local_header_offset = 0;
};

struct ZipDirectory {
    std::vector<ZipEntry> entries;  // in directory order
    std::uint32_t offset = 0;       // where the directory starts: every entry's data lies before

    // The entry of that name, or null.
    const ZipEntry* find(std::string_view name) const;
};

// The directory of the zip `file`. Throws WorkbookError (not_a_zip, zip_damaged, zip64).
ZipDirectory read_zip_directory(std::string_view file);

}  // namespace workbook
