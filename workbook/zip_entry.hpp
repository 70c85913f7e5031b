// The bytes of one zip entry: its local header checked against the file and the directory,
// stored bytes taken or deflated ones inflated (zlib), its size and CRC-32 checked.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "workbook/zip_directory.hpp"

namespace workbook {

// The unpacked bytes of `entry` of the zip `file`, at most `limit` of them. Throws WorkbookError
// (zip_damaged, encrypted, compression_method, inflate_failed, size_mismatch, crc_mismatch,
// part_too_large), naming the entry.
std::string read_zip_entry(std::string_view file, const ZipDirectory& directory,
                           const ZipEntry& entry, std::size_t limit);

}  // namespace workbook
