// The mirror property: a record that was read writes bytes that read back to the same record and
// write the same bytes again.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "formats/io.hpp"
#include "fuzz/fuzz_target.hpp"

template <class Record>
std::vector<std::uint8_t> write_record(const Record& record) {
    formats::ByteWriter out;
    out(record);
    return std::move(out).take_bytes();
}

// Reads one record from `data`; returns false when the data is not such a record.
template <class Record>
bool read_record(std::span<const std::uint8_t> data, Record& record) {
    try {
        formats::ByteReader in(data);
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
