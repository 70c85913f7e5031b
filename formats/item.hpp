// Item records: one item definition of a stage, with its effects. Only read and written back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <variant>

#include "formats/command.hpp"
#include "formats/diagnostic.hpp"
#include "formats/io.hpp"

namespace formats {

struct EffectPayload2 {
    Bytes<82> block_1{};
    bool operator==(const EffectPayload2&) const = default;
};
template <class Io, RecordOf<EffectPayload2> R>
void fields(Io& io, R& p) {
    io(p.block_1);
}

// Effect 2, effect 3 (the layout of a number-27 command's payload), or no payload.
using EffectPayload = std::variant<std::monostate, EffectPayload2, Payload27>;

// Effect numbers 2 and 3 carry payloads; every other number is uncovered.
template <>
struct TagLayouts<EffectPayload> {
    using Tag = std::uint8_t;
    static constexpr Diagnostic uncovered = Diagnostic::uncovered_effect;
    // Gives the payload's position in EffectPayload: number 2 gives 1 (EffectPayload2), 3 gives 2
    // (Payload27), and 0 or 9 gives 0 (monostate). Reordering the variant's alternatives means
    // changing these positions, and the switch in read_effect_payload must choose the same types.
    static constexpr std::size_t index(std::uint8_t effect_number) {
        return effect_number == 2 ? 1 : effect_number == 3 ? 2 : 0;
    }
};

struct ItemEffect {
    // 4 + 1 + 1 bytes: an effect with an uncovered number has no payload, so its header is all it
    // takes.
    static constexpr std::size_t min_file_size = 6;
    std::int32_t head_int = 0;
    std::uint8_t head_byte = 0;
    std::uint8_t effect_number = 0;
    EffectPayload payload;
    bool operator==(const ItemEffect&) const = default;
};
template <class Io, RecordOf<ItemEffect> R>
void fields(Io& io, R& e) {
    io(e.head_int, e.head_byte);
    // The number goes with the payload because it selects the layout. It stays in the record even
    // when uncovered.
    io.tagged(e.effect_number, e.payload);
}

struct ItemRecord {
    // The fixed-size fields take 57 bytes, which leaves 8 for the text and the effect list at
    // their smallest.
    static constexpr std::size_t min_file_size = 65;
    std::int32_t head_int = 0;
    Bytes<5> head_bytes{};
    std::int16_t short_1 = 0;
    std::int16_t short_2 = 0;
    std::int16_t short_3 = 0;
    std::uint8_t byte_1 = 0;
    std::int16_t short_4 = 0;
    std::uint8_t byte_2 = 0;
    std::uint8_t byte_3 = 0;
    std::uint8_t byte_4 = 0;
    std::int16_t short_5 = 0;
    std::uint8_t byte_5 = 0;
    std::uint8_t byte_6 = 0;
    std::uint8_t byte_7 = 0;
    std::int16_t short_6 = 0;
    std::int32_t int_1 = 0;
    ByteText text;
    std::int16_t short_7 = 0;
    std::int16_t short_8 = 0;
    std::int32_t int_2 = 0;
    Bytes<13> mid_bytes{};
    std::int32_t int_3 = 0;
    CountedArray<ItemEffect> effects;
    bool operator==(const ItemRecord&) const = default;
};
template <class Io, RecordOf<ItemRecord> R>
void fields(Io& io, R& i) {
    // The order of these arguments is the file's order, for reading and writing alike, so a new or
    // moved member must be placed here too.
    io(i.head_int, i.head_bytes, i.short_1, i.short_2, i.short_3, i.byte_1, i.short_4, i.byte_2,
       i.byte_3, i.byte_4, i.short_5, i.byte_5, i.byte_6, i.byte_7, i.short_6, i.int_1, i.text,
       i.short_7, i.short_8, i.int_2, i.mid_bytes, i.int_3);
    io.list(ListKind::effect, i.effects);
}

}  // namespace formats
