/*
 * Turns a command number into a payload layout and moves payloads between file bytes and the
 * Payload variant. A compile-time table maps the numbers 0 to 127 to variant indices, with 0
 * standing for no payload. Reading looks up the index, makes that alternative active and lets a
 * visit run its field list; writing gets no number and goes by the alternative the variant holds.
 * Whole commands go through the record's own field list, which covers header and payload together.
 */
#include "formats/command.hpp"

#include <cstdio>
#include <utility>

namespace formats {
namespace {

// Tries the alternatives from index 0 up: Payload5 fails at monostate, Payload1 and Payload2 and
// yields 3. A type that Payload lacks ends in the static_assert.
template <class T, std::size_t I = 0>
constexpr std::size_t alternative() {
    static_assert(I < std::variant_size_v<Payload>);
    if constexpr (std::is_same_v<std::variant_alternative_t<I, Payload>, Stored<T>>) {
        return I;
    } else {
        return alternative<T, I + 1>();
    }
}

struct Covered {
    std::size_t number;
    std::size_t index;
};

// Which layout each covered command number uses; every other number has no payload.
constexpr Covered covered_numbers[] = {
    {1, alternative<Payload1>()},   {2, alternative<Payload2>()},   {5, alternative<Payload5>()},
    {6, alternative<Payload5>()},   {9, alternative<Payload9>()},   {10, alternative<Payload10>()},
    {11, alternative<Payload11>()}, {12, alternative<Payload11>()}, {14, alternative<Payload14>()},
    {16, alternative<Payload16>()}, {17, alternative<Payload17>()}, {19, alternative<Payload19>()},
    {20, alternative<Payload20>()}, {21, alternative<Payload21>()}, {22, alternative<Payload22>()},
    {23, alternative<Payload23>()}, {24, alternative<Payload24>()}, {25, alternative<Payload25>()},
    {39, alternative<Payload25>()}, {26, alternative<Payload26>()}, {30, alternative<Payload26>()},
    {31, alternative<Payload26>()}, {27, alternative<Payload27>()}, {29, alternative<Payload29>()},
    {33, alternative<Payload33>()}, {35, alternative<Payload35>()}, {38, alternative<Payload38>()},
};

// Slots start at 0, so an unlisted number such as 3 reads as no payload.
constexpr std::array<std::uint8_t, 128> make_index_table() {
    std::array<std::uint8_t, 128> table{};
    for (const Covered& c : covered_numbers) table[c.number] = static_cast<std::uint8_t>(c.index);
    return table;
}
constexpr std::array<std::uint8_t, 128> index_table = make_index_table();

template <std::size_t... I>
void emplace_alternative(Payload& payload, std::size_t index, std::index_sequence<I...>) {
    ((index == I ? (void)payload.emplace<I>() : void()), ...);
}

}  // namespace

std::size_t payload_index(std::int8_t command_number) {
    // The sign test must come first: a negative number cast to size_t would index far outside the
    // table.
    return command_number < 0 ? 0 : index_table[static_cast<std::size_t>(command_number)];
}

void read_payload(ByteReader& in, std::int8_t command_number, Payload& payload) {
    const std::size_t index = payload_index(command_number);
    if (index == 0) {
        // Reading goes on right after the header: the record says nothing of its length.
        payload = std::monostate{};
        in.diagnostic(uncovered_command_message);
        return;
    }
    // A payload of the same layout is read over in place, keeping what it has allocated.
    if (payload.index() != index) {
        emplace_alternative(payload, index,
                            std::make_index_sequence<std::variant_size_v<Payload>>{});
    }
    // The visitor is compiled for every alternative, so monostate needs its branch although index
    // 0 has already returned.
    std::visit(
        [&](auto& p) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(p)>, std::monostate>) in(p);
        },
        payload);
}

void write_payload(ByteWriter& out, const Payload& payload) {
    write_tagged_payload(out, payload, uncovered_command_message);
}
void write_payload(ByteCounter& out, const Payload& payload) {
    write_tagged_payload(out, payload, uncovered_command_message);
}

void read_command(ByteReader& in, CommandRecord& command) { in(command); }
void write_command(ByteWriter& out, const CommandRecord& command) { out(command); }

}  // namespace formats
