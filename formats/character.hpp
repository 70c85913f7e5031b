// Character records: one character definition with its name and flow list. They stand in the
// stage's character palette, in its numbered character entries and alone in character files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "formats/diagnostic.hpp"
#include "formats/element.hpp"
#include "formats/flow.hpp"
#include "formats/io.hpp"

namespace formats {

struct CharacterTriple {
    std::int16_t value = 0;
    std::uint8_t byte_a = 0;
    std::uint8_t byte_b = 0;
    bool operator==(const CharacterTriple&) const = default;
};
template <class Io, RecordOf<CharacterTriple> R>
void fields(Io& io, R& t) {
    io(t.value, t.byte_a, t.byte_b);
}

struct CharacterRecord {
    static constexpr std::size_t min_file_size = 151;
    std::int32_t head_int = 0;
    Bytes<7> head_bytes{};
    std::array<std::int16_t, 4> head_shorts{};
    std::uint8_t byte_1 = 0;
    std::uint8_t byte_2 = 0;
    std::int16_t variant_number = 0;
    std::uint8_t byte_3 = 0;
    std::int16_t short_1 = 0;
    std::array<CharacterTriple, 3> triples{};
    std::int16_t short_2 = 0;
    std::int16_t short_3 = 0;
    Bytes<11> mid_bytes{};
    std::int32_t int_1 = 0;
    std::int32_t int_2 = 0;
    std::int16_t short_4 = 0;
    std::uint8_t byte_4 = 0;
    std::int32_t int_3 = 0;
    std::uint8_t byte_5 = 0;
    std::int16_t short_5 = 0;
    std::int32_t int_4 = 0;
    std::uint8_t byte_6 = 0;
    std::int32_t int_5 = 0;
    std::uint8_t byte_7 = 0;
    std::uint8_t byte_8 = 0;
    std::int16_t short_6 = 0;
    std::uint8_t byte_9 = 0;
    std::uint8_t byte_10 = 0;
    std::int32_t int_6 = 0;
    std::string name;
    std::int16_t short_7 = 0;
    std::int16_t short_8 = 0;
    std::int32_t int_7 = 0;
    std::int32_t int_8 = 0;
    Bytes<37> tail_bytes{};
    std::int32_t int_9 = 0;
    // Flows are elements: a character parsed from its bytes holds none of them until asked.
    std::vector<Element<FlowRecord>> flows;
    bool operator==(const CharacterRecord&) const = default;
};
template <class Io, RecordOf<CharacterRecord> R>
void fields(Io& io, R& c) {
    io(c.head_int, c.head_bytes, c.head_shorts, c.byte_1, c.byte_2, c.variant_number, c.byte_3,
       c.short_1, c.triples, c.short_2, c.short_3, c.mid_bytes, c.int_1, c.int_2, c.short_4,
       c.byte_4, c.int_3, c.byte_5, c.short_5, c.int_4, c.byte_6, c.int_5, c.byte_7, c.byte_8,
       c.short_6, c.byte_9, c.byte_10, c.int_6, c.name, c.short_7, c.short_8, c.int_7, c.int_8,
       c.tail_bytes, c.int_9);
    io.list(ListKind::flow, c.flows);
}

// A character file holds one character record from its first byte; bytes after it are ignored.
CharacterRecord read_character(std::span<const std::uint8_t> file,
                               const DiagnosticSink& diagnostics);

}  // namespace formats
