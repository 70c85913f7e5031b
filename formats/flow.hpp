// Flow records: one unit of a character's behaviour, with its conditions, aux conditions and
// commands. Stored in a character's flow list and, one at a time, in flow files (.flw).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "formats/command.hpp"
#include "formats/diagnostic.hpp"
#include "formats/io.hpp"

namespace formats {

// A condition of a flow; generation stores world and page numbers in `value` and counter numbers
// in `counter_number`.
struct ConditionRecord {
    static constexpr std::size_t min_file_size = 42;
    std::int32_t head_int = 0;
    std::uint8_t head_byte = 0;
    std::int32_t value = 0;
    Bytes<12> mid_bytes{};
    std::int16_t counter_number = 0;
    Bytes<19> tail_bytes{};
    bool operator==(const ConditionRecord&) const = default;
};
template <class Io, RecordOf<ConditionRecord> R>
void fields(Io& io, R& c) {
    io(c.head_int, c.head_byte, c.value, c.mid_bytes, c.counter_number, c.tail_bytes);
}

struct AuxConditionRecord {
    static constexpr std::size_t min_file_size = 38;
    std::int32_t head_int = 0;
    std::uint8_t head_byte = 0;
    std::int16_t short_1 = 0;
    std::int16_t short_2 = 0;
    std::uint8_t byte_1 = 0;
    std::uint8_t byte_2 = 0;
    std::int32_t int_1 = 0;
    std::int32_t int_2 = 0;
    Bytes<19> tail_bytes{};
    bool operator==(const AuxConditionRecord&) const = default;
};
template <class Io, RecordOf<AuxConditionRecord> R>
void fields(Io& io, R& c) {
    io(c.head_int, c.head_byte, c.short_1, c.short_2, c.byte_1, c.byte_2, c.int_1, c.int_2,
       c.tail_bytes);
}

struct FlowRecord {
    static constexpr std::size_t min_file_size = 34;
    std::int32_t head_int = 0;
    Bytes<10> head_bytes{};
    std::int32_t int_1 = 0;
    ByteText text;
    std::vector<ConditionRecord> conditions;
    std::vector<AuxConditionRecord> aux_conditions;
    std::vector<CommandRecord> commands;
    bool operator==(const FlowRecord&) const = default;
};
template <class Io, RecordOf<FlowRecord> R>
void fields(Io& io, R& f) {
    io(f.head_int, f.head_bytes, f.int_1, f.text);
    io.list(ListKind::condition, f.conditions);
    io.list(ListKind::aux_condition, f.aux_conditions);
    io.list(ListKind::command, f.commands);
}

// A flow file holds one flow record from its first byte; bytes after it are ignored.
FlowRecord read_flow(std::span<const std::uint8_t> file, const DiagnosticSink& diagnostics);

// Removes the command at `index`; later commands move down one place. Returns `index`.
std::size_t erase_command(FlowRecord& flow, std::size_t index);

}  // namespace formats
