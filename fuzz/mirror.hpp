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
void check_mirror(const Record& first) {
    const std::vector<std::uint8_t> bytes = write_record(first);
    Record second;
    fuzz_check(read_record(bytes, second), "written bytes read back");
    fuzz_check(second == first, "read back equals the record written");
    fuzz_check(write_record(second) == bytes, "second write equals the first");
}

// Checking a record's stored bytes agrees with reading them: the same end, and canonical
// exactly when writing the record back gives the stored bytes.
template <class Record>
void check_checker(std::span<const std::uint8_t> data, const Record& read) {
    formats::ByteReader in(data, nullptr);
    Record again;
    in(again);  // for where it ends
    formats::ByteChecker check(data, 0, nullptr);
    check.template walk_record<Record>();
    fuzz_check(check.offset() == in.offset(), "checking ends where reading ends");
    const std::vector<std::uint8_t> written = write_record(read);
    const auto stored = data.first(in.offset());
    fuzz_check(check.canonical() ==
                   std::equal(stored.begin(), stored.end(), written.begin(), written.end()),
               "canonical exactly when writing gives the stored bytes");
}
