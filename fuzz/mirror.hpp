// The mirror property: a record that was read writes bytes that read back to the same record and
// write the same bytes again; checking those bytes finds them canonical, at their whole length.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "formats/io.hpp"
#include "fuzz/fuzz_target.hpp"

template <class Record>
std::vector<std::uint8_t> write_record(const Record& record) {
    return formats::record_bytes(record, nullptr);
}

// Reads one record from `data`; returns false when the data is not such a record.
template <class Record>
bool read_record(std::span<const std::uint8_t> data, Record& record) {
    try {
        formats::ByteReader in(data, nullptr);
        in(record);
        return true;
    } catch (const formats::FormatError&) {
        return false;
    }
}

template <class Record>
std::vector<std::uint8_t> check_mirror(const Record& first) {
    const std::vector<std::uint8_t> bytes = write_record(first);
    Record second;
    fuzz_check(read_record(bytes, second), "written bytes read back");
    fuzz_check(second == first, "read back equals the record written");
    fuzz_check(write_record(second) == bytes, "second write equals the first");
    return bytes;
}

// Checking a record's stored bytes agrees with reading them: the same end, and canonical
// exactly when writing the record back gives the stored bytes.
template <class Record>
void check_checker(std::span<const std::uint8_t> data, std::size_t end,
                   const std::vector<std::uint8_t>& written) {
    formats::ByteChecker check(data, 0, nullptr);
    check.template walk_record<Record>();
    fuzz_check(check.offset() == end, "checking ends where reading ends");
    const auto stored = data.first(end);
    fuzz_check(check.canonical() ==
                   std::equal(stored.begin(), stored.end(), written.begin(), written.end()),
               "canonical exactly when writing gives the stored bytes");
}

// A record file's whole property: read once, then the mirror and the checker's agreement.
template <class Record>
void check_record_file(std::span<const std::uint8_t> data) {
    Record record;
    std::size_t end = 0;
    try {
        formats::ByteReader in(data, nullptr);
        in(record);
        end = in.offset();
    } catch (const formats::FormatError&) {
        return;
    }
    check_checker<Record>(data, end, check_mirror(record));
}
