// The stage file (.stg4_1010): the stage editor's document for one stage. Only the character
// palette is ever changed; every other field is carried through byte for byte. Its lists hold
// elements (formats/element.hpp), so that a stage read from a source holds only the records
// that are asked for.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "formats/character.hpp"
#include "formats/diagnostic.hpp"
#include "formats/element.hpp"
#include "formats/io.hpp"
#include "formats/item.hpp"
#include "formats/sink.hpp"

namespace formats {

struct RecordA {
    static constexpr std::size_t min_file_size = 61;
    std::int32_t int_0 = 0;
    Bytes<5> bytes_1{};
    std::int16_t short_0 = 0;
    std::int16_t short_1 = 0;
    Bytes<9> bytes_2{};
    std::int32_t int_1 = 0;
    Bytes<4> bytes_3{};
    std::int32_t int_2 = 0;
    ByteText text;
    std::int16_t short_2 = 0;
    std::int16_t short_3 = 0;
    std::int32_t int_3 = 0;
    Bytes<11> bytes_4{};
    std::int32_t int_4 = 0;
    bool operator==(const RecordA&) const = default;
};
template <class Io, RecordOf<RecordA> R>
void fields(Io& io, R& r) {
    io(r.int_0, r.bytes_1, r.short_0, r.short_1, r.bytes_2, r.int_1, r.bytes_3, r.int_2, r.text,
       r.short_2, r.short_3, r.int_3, r.bytes_4, r.int_4);
}

struct RecordB {
    static constexpr std::size_t min_file_size = 84;
    std::int32_t int_0 = 0;
    std::int32_t int_1 = 0;
    std::int32_t int_2 = 0;
    std::int32_t int_3 = 0;
    std::int32_t int_4 = 0;
    Bytes<8> wide_0{};
    Bytes<8> wide_1{};
    std::int32_t int_5 = 0;
    std::int32_t int_6 = 0;
    Bytes<8> wide_2{};
    Bytes<8> wide_3{};
    Bytes<20> block{};
    ByteText text;
    bool operator==(const RecordB&) const = default;
};
template <class Io, RecordOf<RecordB> R>
void fields(Io& io, R& r) {
    io(r.int_0, r.int_1, r.int_2, r.int_3, r.int_4, r.wide_0, r.wide_1, r.int_5, r.int_6, r.wide_2,
       r.wide_3, r.block, r.text);
}

// An int32 number followed by one record; the number is carried through unchanged.
template <class T>
struct NumberedEntry {
    using Record = T;
    static constexpr std::size_t min_file_size = 4 + T::min_file_size;
    std::int32_t number = 0;
    T record;
    bool operator==(const NumberedEntry&) const = default;
};
template <class Io, class R>
requires RecordOf<R, NumberedEntry<typename std::remove_const_t<R>::Record>>
void fields(Io& io, R& e) { io(e.number, e.record); }

// Every list of a stage holds elements that are records or checked bytes.
template <class T>
using ElementList = CountedArray<Element<T>>;

struct PaletteBundle {
    ElementList<RecordA> records_a;
    // The character palette: the only part of the stage that generation changes.
    ElementList<CharacterRecord> characters;
    ElementList<ItemRecord> items;
    bool operator==(const PaletteBundle&) const = default;
};
template <class Io, RecordOf<PaletteBundle> R>
void fields(Io& io, R& b) {
    io.list(ListKind::palette_record_a, b.records_a);
    io.list(ListKind::palette_character, b.characters);
    io.list(ListKind::palette_item, b.items);
}

struct Slot {
    std::int32_t value_1 = 0;
    std::int32_t value_2 = 0;
    SlotText text;
    bool operator==(const Slot&) const = default;
};
template <class Io, RecordOf<Slot> R>
void fields(Io& io, R& s) {
    io(s.value_1, s.value_2, s.text);
}

inline constexpr std::size_t slot_count = 1000;
using SlotTable = std::array<Slot, slot_count>;

struct Stage {
    std::array<std::int32_t, 6> head{};
    Bytes<328> block_a{};
    std::int32_t int_a = 0;
    std::int32_t int_b = 0;
    Bytes<72> block_b{};
    ByteText text_a;
    Bytes<224> block_c{};
    PaletteBundle palettes;
    ElementList<NumberedEntry<RecordA>> numbered_records_a;
    ElementList<NumberedEntry<CharacterRecord>> numbered_characters;
    ElementList<NumberedEntry<ItemRecord>> numbered_items;
    ElementList<RecordB> records_b;
    std::int32_t int_c = 0;
    SlotTable slot_table{};
    std::int32_t int_d = 0;
    bool operator==(const Stage&) const = default;
};
template <class Io, RecordOf<Stage> R>
void fields(Io& io, R& s) {
    io(s.head, s.block_a, s.int_a, s.int_b, s.block_b, s.text_a, s.block_c, s.palettes);
    io.list(ListKind::numbered_record_a, s.numbered_records_a);
    io.list(ListKind::numbered_character, s.numbered_characters);
    io.list(ListKind::numbered_item, s.numbered_items);
    io.list(ListKind::record_b, s.records_b);
    io(s.int_c);
    io.list(ListKind::slot, s.slot_table);
    io(s.int_d);
}

// A stage file's bytes, and an owner that keeps them alive (a mapped file, a vector).
struct Source {
    std::shared_ptr<const void> owner;
    std::span<const std::uint8_t> bytes;
};

// Reads a whole stage file and holds all of it. Bytes after its last field are an error, since
// the output would lose them.
Stage read_stage(std::span<const std::uint8_t> file, const DiagnosticSink& diagnostics);
// Reads a stage file as read_stage does (the same checks, errors and diagnostics) but holds none
// of its lists' elements: each is kept as its checked bytes in `source`, which the elements keep
// alive. An element is parsed when its record() is first asked for; the palette characters at
// `held_characters` are read into records at once, their own lists in bytes.
Stage read_stage(const Source& source, const DiagnosticSink& diagnostics,
                 std::span<const std::size_t> held_characters = {});
// The stage's file bytes.
std::vector<std::uint8_t> write_stage(const Stage& stage, const DiagnosticSink& diagnostics);
// Hands the stage's file bytes to `sink`, chunk after chunk.
void write_stage(const Stage& stage, const ByteSink& sink, const DiagnosticSink& diagnostics);

}  // namespace formats
