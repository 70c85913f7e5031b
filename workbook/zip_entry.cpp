#include "workbook/zip_entry.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>

#include "workbook/little_endian.hpp"
#include "workbook/workbook_error.hpp"

namespace workbook {
namespace {

constexpr std::uint32_t local_signature = 0x04034B50;
constexpr std::size_t local_size = 30;
constexpr std::uint16_t encrypted_flag = 1;
constexpr std::uint16_t stored = 0;
constexpr std::uint16_t deflated = 8;

// Where the entry's packed bytes lie in the file: behind its local header, before the
// directory.
std::string_view packed_bytes(std::string_view file, const ZipDirectory& directory,
                              const ZipEntry& e) {
    const std::size_t header = e.local_header_offset;
    const auto damaged = [&] { return WorkbookError(Fault::zip_damaged, e.name, header); };
    if (header > directory.offset || directory.offset - header < local_size ||
        read_u32(file, header) != local_signature)
        throw damaged();
    const std::size_t start =
        header + local_size + read_u16(file, header + 26) + read_u16(file, header + 28);
    if (start > directory.offset || directory.offset - start < e.compressed_size) throw damaged();
    return file.substr(start, e.compressed_size);
}

// Inflates raw deflate data, stopping as soon as it gives more bytes than the directory says:
// a few kilobytes can inflate to gigabytes.
std::string inflate_bytes(std::string_view packed, const ZipEntry& e) {
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) throw WorkbookError(Fault::inflate_failed, e.name);
    struct End {
        z_stream& z;
        ~End() { inflateEnd(&z); }
    } end{z};
    std::string out;
    std::array<char, 64 << 10> chunk{};
    // zlib takes the input in pieces a uInt can count.
    std::size_t fed = 0;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        if (z.avail_in == 0 && fed < packed.size()) {
            const std::size_t piece = std::min<std::size_t>(packed.size() - fed, 1U << 30);
            // zlib's interface is not const-correct; it never writes the input.
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data() + fed));
            z.avail_in = static_cast<uInt>(piece);
            fed += piece;
        }
        z.next_out = reinterpret_cast<Bytef*>(chunk.data());
        z.avail_out = static_cast<uInt>(chunk.size());
        status = inflate(&z, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
            throw WorkbookError(Fault::inflate_failed, e.name, z.total_in);
        const std::size_t made = chunk.size() - z.avail_out;
        if (made > e.size - out.size())
            throw WorkbookError(Fault::size_mismatch, e.name, out.size() + made);
        out.append(chunk.data(), made);
    }
    return out;
}

std::uint32_t crc_of(std::string_view bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t piece = std::min<std::size_t>(bytes.size() - at, 1U << 30);
        crc =
            crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + at), static_cast<uInt>(piece));
        at += piece;
    }
    return static_cast<std::uint32_t>(crc);
}

}  // namespace

std::string read_zip_entry(std::string_view file, const ZipDirectory& directory,
                           const ZipEntry& entry, std::size_t limit) {
    if ((entry.flags & encrypted_flag) != 0) throw WorkbookError(Fault::encrypted, entry.name);
    if (entry.method != stored && entry.method != deflated)
        throw WorkbookError(Fault::compression_method, entry.name, entry.method);
    if (entry.size > limit) throw WorkbookError(Fault::part_too_large, entry.name, entry.size);
    const std::string_view packed = packed_bytes(file, directory, entry);
    std::string bytes;
    if (entry.method == stored) {
        if (entry.compressed_size != entry.size)
            throw WorkbookError(Fault::size_mismatch, entry.name, entry.compressed_size);
        bytes.assign(packed);
    } else {
        bytes = inflate_bytes(packed, entry);
    }
    if (bytes.size() != entry.size)
        throw WorkbookError(Fault::size_mismatch, entry.name, bytes.size());
    if (crc_of(bytes) != entry.crc32) throw WorkbookError(Fault::crc_mismatch, entry.name);
    return bytes;
}

}  // namespace workbook
