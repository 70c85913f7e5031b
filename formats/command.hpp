// Command records: one step of a flow. A six-byte header ends with the command number, which
// selects the layout of the payload that follows; the record has no length field.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "formats/diagnostic.hpp"
#include "formats/io.hpp"

namespace formats {

// 38 bytes that begin most payloads and the payload of item effect 3.
struct CommonBlock {
    std::int16_t short_1 = 0;
    std::int16_t short_2 = 0;
    std::uint8_t byte_1 = 0;
    Bytes<33> block_1{};
    bool operator==(const CommonBlock&) const = default;
};
// The argument order is the file layout, for reading and writing alike: 2 + 2 + 1 + 33 = 38 bytes,
// with none of the padding a struct may have in memory. A member left out here would still count
// in operator== but never reach the file. The other field lists below work the same way.
template <class Io, RecordOf<CommonBlock> R>
void fields(Io& io, R& p) {
    io(p.short_1, p.short_2, p.byte_1, p.block_1);
}

// Number 1: a single common block, its four fields read and written one by one.
using Payload1 = CommonBlock;

// The fields take 2 + 2 + 1 + 53 + 1 + 42 = 101 bytes in the file, the same as Payload5, so a
// payload's size does not tell its layout.
struct Payload2 {
    std::int16_t short_1 = 0;
    std::int16_t short_2 = 0;
    std::uint8_t byte_1 = 0;
    Bytes<53> block_1{};
    std::uint8_t byte_2 = 0;
    Bytes<42> block_2{};
    bool operator==(const Payload2&) const = default;
};
template <class Io, RecordOf<Payload2> R>
void fields(Io& io, R& p) {
    io(p.short_1, p.short_2, p.byte_1, p.block_1, p.byte_2, p.block_2);
}

// Numbers 5 and 6.
struct Payload5 {
    std::int16_t short_1 = 0;
    std::int16_t short_2 = 0;
    std::uint8_t byte_1 = 0;
    Bytes<96> block_1{};
    bool operator==(const Payload5&) const = default;
};
// Two command numbers end up in this one type, so the active alternative alone cannot say which
// number a command had; that stays in the command's header.
template <class Io, RecordOf<Payload5> R>
void fields(Io& io, R& p) {
    io(p.short_1, p.short_2, p.byte_1, p.block_1);
}

struct Payload9 {
    std::int16_t short_1 = 0;
    std::int16_t short_2 = 0;
    std::uint8_t byte_1 = 0;
    Bytes<37> block_1{};
    bool operator==(const Payload9&) const = default;
};
template <class Io, RecordOf<Payload9> R>
void fields(Io& io, R& p) {
    io(p.short_1, p.short_2, p.byte_1, p.block_1);
}

struct Payload10 {
    Bytes<58> block_1{};
    bool operator==(const Payload10&) const = default;
};
// At 58 bytes this is stored in place in the variant, while the 143 bytes of Payload11 go on the
// heap, since Stored boxes what is larger than 64.
template <class Io, RecordOf<Payload10> R>
void fields(Io& io, R& p) {
    io(p.block_1);
}

// Numbers 11 and 12.
struct Payload11 {
    Bytes<143> block_1{};
    bool operator==(const Payload11&) const = default;
};
template <class Io, RecordOf<Payload11> R>
void fields(Io& io, R& p) {
    io(p.block_1);
}

// The slot command: `short_8` names a palette slot.
struct Payload14 {
    std::int16_t short_1 = 0;
    std::int16_t short_2 = 0;
    std::uint8_t byte_1 = 0;
    std::int16_t short_3 = 0;
    std::uint8_t byte_2 = 0;
    std::uint8_t byte_3 = 0;
    Bytes<21> block_1{};
    std::uint8_t byte_4 = 0;
    std::uint8_t byte_5 = 0;
    std::int16_t short_4 = 0;
    std::int16_t short_5 = 0;
    std::int16_t short_6 = 0;
    Bytes<4> bytes_1{};
    Bytes<9> block_2{};
    std::int32_t int_1 = 0;
    std::int32_t int_2 = 0;
    std::uint8_t byte_6 = 0;
    std::uint8_t byte_7 = 0;
    Bytes<5> block_3{};
    std::uint8_t byte_8 = 0;
    Bytes<21> block_4{};
    std::int16_t short_7 = 0;
    std::uint8_t byte_9 = 0;
    Bytes<28> block_5{};
    std::uint8_t byte_10 = 0;
    // Stands 120 bytes into the payload, which is 126 bytes from the start of the command once the
    // six-byte header is added. Any change to the fields listed before it moves it.
    std::int16_t short_8 = 0;
    Bytes<5> bytes_2{};
    Bytes<16> block_6{};
    std::uint8_t byte_11 = 0;
    Bytes<3> block_7{};
    bool operator==(const Payload14&) const = default;
};
// The whole payload is 147 bytes in the file. Neighbouring fields of equal type, such as short_4
// to short_6, can be swapped here without a compile error, so the order needs care.
template <class Io, RecordOf<Payload14> R>
void fields(Io& io, R& p) {
    io(p.short_1, p.short_2, p.byte_1, p.short_3, p.byte_2, p.byte_3, p.block_1, p.byte_4, p.byte_5,
       p.short_4, p.short_5, p.short_6, p.bytes_1, p.block_2, p.int_1, p.int_2, p.byte_6, p.byte_7,
       p.block_3, p.byte_8, p.block_4, p.short_7, p.byte_9, p.block_5, p.byte_10, p.short_8,
       p.bytes_2, p.block_6, p.byte_11, p.block_7);
}

struct Payload16 {
    Bytes<72> block_1{};
    bool operator==(const Payload16&) const = default;
};
template <class Io, RecordOf<Payload16> R>
void fields(Io& io, R& p) {
    io(p.block_1);
}

struct Payload17 {
    Bytes<14> block_1{};
    // The text varies in length, so only block_1 has a fixed place in the payload; every field
    // after the text must be reached by reading through it.
    ByteText text;
    Bytes<20> block_2{};
    std::uint8_t byte_1 = 0;
    Bytes<7> block_3{};
    std::uint8_t byte_2 = 0;
    Bytes<3> block_4{};
    std::int32_t int_1 = 0;
    std::int32_t int_2 = 0;
    Bytes<24> block_5{};
    bool operator==(const Payload17&) const = default;
};
// Apart from the text, the fields take 14 + 64 = 78 bytes, enough for the struct to be boxed
// whatever the text holds.
template <class Io, RecordOf<Payload17> R>
void fields(Io& io, R& p) {
    io(p.block_1, p.text, p.block_2, p.byte_1, p.block_3, p.byte_2, p.block_4, p.int_1, p.int_2,
       p.block_5);
}

// A message command: its text is what the progress character shows.
struct Payload19 {
    Bytes<14> block_1{};
    std::string text;
    Bytes<20> block_2{};
    std::array<std::int32_t, 21> ints{};
    bool operator==(const Payload19&) const = default;
};
// The fixed part is 14 + 20 + 21 * 4 = 118 bytes around the text. The 21 integers come last, so
// their place depends on how long the text is.
template <class Io, RecordOf<Payload19> R>
void fields(Io& io, R& p) {
    io(p.block_1, p.text, p.block_2, p.ints);
}

struct Payload20 {
    Bytes<26> block_1{};
    std::uint8_t byte_1 = 0;
    std::uint8_t byte_2 = 0;
    Bytes<5> block_2{};
    std::uint8_t byte_3 = 0;
    std::uint8_t byte_4 = 0;
    std::array<std::int16_t, 4> shorts{};
    std::uint8_t byte_5 = 0;
    std::uint8_t byte_6 = 0;
    std::uint8_t byte_7 = 0;
    Bytes<3> block_3{};
    std::uint8_t byte_8 = 0;
    std::uint8_t byte_9 = 0;
    Bytes<8> block_4{};
    std::int16_t short_1 = 0;
    std::int16_t short_2 = 0;
    Bytes<38> block_5{};
    std::int32_t int_1 = 0;
    bool operator==(const Payload20&) const = default;
};
// These fields add up to 105 bytes in the file, all of fixed length.
template <class Io, RecordOf<Payload20> R>
void fields(Io& io, R& p) {
    io(p.block_1, p.byte_1, p.byte_2, p.block_2, p.byte_3, p.byte_4, p.shorts, p.byte_5, p.byte_6,
       p.byte_7, p.block_3, p.byte_8, p.byte_9, p.block_4, p.short_1, p.short_2, p.block_5,
       p.int_1);
}

struct Payload21 {
    CommonBlock common;
    Bytes<68> block_1{};
    bool operator==(const Payload21&) const = default;
};
// The nested block runs its own field list first, so its 38 bytes lead and block_1 follows at
// offset 38, for 106 bytes in all.
template <class Io, RecordOf<Payload21> R>
void fields(Io& io, R& p) {
    io(p.common, p.block_1);
}

struct Payload22 {
    CommonBlock common;
    std::uint8_t byte_1 = 0;
    Bytes<4> block_1{};
    std::uint8_t byte_2 = 0;
    Bytes<3> block_2{};
    std::int16_t short_1 = 0;
    Bytes<3> block_3{};
    std::uint8_t byte_3 = 0;
    Bytes<3> block_4{};
    std::uint8_t byte_4 = 0;
    std::uint8_t byte_5 = 0;
    std::uint8_t byte_6 = 0;
    Bytes<3> block_5{};
    std::uint8_t byte_7 = 0;
    Bytes<3> block_6{};
    std::array<std::int32_t, 9> ints{};
    Bytes<36> block_7{};
    bool operator==(const Payload22&) const = default;
};
// The fields come to 138 bytes: 38 for the common block, 28 for the small fields up to block_6,
// then 36 for the integers and 36 for block_7.
template <class Io, RecordOf<Payload22> R>
void fields(Io& io, R& p) {
    io(p.common, p.byte_1, p.block_1, p.byte_2, p.block_2, p.short_1, p.block_3, p.byte_3,
       p.block_4, p.byte_4, p.byte_5, p.byte_6, p.block_5, p.byte_7, p.block_6, p.ints, p.block_7);
}

// The file holds 62 bytes, but aligning int_1 to four puts two bytes of padding after the common
// block and makes the struct 64. That is the largest size still stored in place, so one more field
// would box it.
struct Payload23 {
    CommonBlock common;
    std::int32_t int_1 = 0;
    std::int32_t int_2 = 0;
    std::int32_t int_3 = 0;
    Bytes<12> block_1{};
    bool operator==(const Payload23&) const = default;
};
template <class Io, RecordOf<Payload23> R>
void fields(Io& io, R& p) {
    io(p.common, p.int_1, p.int_2, p.int_3, p.block_1);
}

struct Payload24 {
    CommonBlock common;
    std::array<std::int32_t, 4> ints{};
    bool operator==(const Payload24&) const = default;
};
template <class Io, RecordOf<Payload24> R>
void fields(Io& io, R& p) {
    io(p.common, p.ints);
}

// Numbers 25 and 39.
struct Payload25 {
    CommonBlock common;
    std::int32_t int_1 = 0;
    std::int32_t int_2 = 0;
    bool operator==(const Payload25&) const = default;
};
// Payload27, this layout and Payload26 differ only in having one, two or three integers after the
// common block: 42, 46 and 50 bytes. As the record has no length, choosing the wrong one would
// start the next record four or eight bytes off.
template <class Io, RecordOf<Payload25> R>
void fields(Io& io, R& p) {
    io(p.common, p.int_1, p.int_2);
}

// Numbers 26, 30 and 31.
struct Payload26 {
    CommonBlock common;
    std::int32_t int_1 = 0;
    std::int32_t int_2 = 0;
    std::int32_t int_3 = 0;
    bool operator==(const Payload26&) const = default;
};
template <class Io, RecordOf<Payload26> R>
void fields(Io& io, R& p) {
    io(p.common, p.int_1, p.int_2, p.int_3);
}

// Number 27, and the payload of item effect 3.
struct Payload27 {
    CommonBlock common;
    std::int32_t int_1 = 0;
    bool operator==(const Payload27&) const = default;
};
template <class Io, RecordOf<Payload27> R>
void fields(Io& io, R& p) {
    io(p.common, p.int_1);
}

// With 38 + 40 = 78 bytes this one is boxed, unlike the integer-only layouts just above.
struct Payload29 {
    CommonBlock common;
    Bytes<40> block_1{};
    bool operator==(const Payload29&) const = default;
};
template <class Io, RecordOf<Payload29> R>
void fields(Io& io, R& p) {
    io(p.common, p.block_1);
}

struct Payload33 {
    CommonBlock common;
    std::array<std::int32_t, 8> ints{};
    bool operator==(const Payload33&) const = default;
};
// Eight integers bring this to 70 bytes and onto the heap; the five of Payload38 make 58 and stay
// in place.
template <class Io, RecordOf<Payload33> R>
void fields(Io& io, R& p) {
    io(p.common, p.ints);
}

struct Payload35 {
    Bytes<7> block_1{};
    std::uint8_t byte_1 = 0;
    Bytes<30> block_2{};
    std::int32_t int_1 = 0;
    bool operator==(const Payload35&) const = default;
};
// There is no common block here: the 7 + 1 + 30 + 4 = 42 bytes happen to equal the size of
// Payload27, but the fields are cut differently.
template <class Io, RecordOf<Payload35> R>
void fields(Io& io, R& p) {
    io(p.block_1, p.byte_1, p.block_2, p.int_1);
}

struct Payload38 {
    CommonBlock common;
    std::array<std::int32_t, 5> ints{};
    bool operator==(const Payload38&) const = default;
};
template <class Io, RecordOf<Payload38> R>
void fields(Io& io, R& p) {
    io(p.common, p.ints);
}

// A payload held on the heap, copied deeply like a plain value: keeps a command no larger than
// its small payloads, so that memory stays close to the file's size whatever the mix of commands.
// A moved-from box holds nothing; it copies and compares as such (equal only to another one).
template <class T>
class Boxed {
  public:
    // A new box already owns a default record, so an alternative just emplaced in the variant can
    // be read into at once.
    Boxed() : value_(std::make_unique<T>()) {}
    explicit Boxed(T value) : value_(std::make_unique<T>(std::move(value))) {}
    Boxed(const Boxed& other) : value_(other.value_ ? std::make_unique<T>(*other) : nullptr) {}
    Boxed(Boxed&&) noexcept = default;
    Boxed& operator=(const Boxed& other) {
        // The copy is made before the old record is released, so if allocating or copying throws,
        // this box keeps what it had.
        if (this != &other) value_ = other.value_ ? std::make_unique<T>(*other) : nullptr;
        return *this;
    }
    Boxed& operator=(Boxed&&) noexcept = default;
    ~Boxed() = default;

    // The box must hold a record: after being moved from, it has to be assigned to before it is
    // dereferenced again.
    T& operator*() { return *value_; }
    // Returns a const reference, which unique_ptr alone would not do, so a const command cannot
    // have its boxed payload changed.
    const T& operator*() const { return *value_; }
    friend bool operator==(const Boxed& a, const Boxed& b) {
        // Settles the empty cases before anything is dereferenced: two empty boxes are equal, an
        // empty and a full one are not.
        if (!a.value_ || !b.value_) return !a.value_ && !b.value_;
        return *a == *b;
    }

  private:
    std::unique_ptr<T> value_;
};
// A box adds nothing to the file: the record inside is read or written as if it stood in place, so
// moving the 64-byte limit changes memory use but not the encoding.
template <class Io, class T>
void fields(Io& io, Boxed<T>& b) {
    io(*b);
}
// Writing passes const payloads, which cannot bind to the overload above.
template <class Io, class T>
void fields(Io& io, const Boxed<T>& b) {
    io(*b);
}
// Undoes Stored for a boxed alternative, giving the layout type itself.
template <class T>
struct Unboxed<Boxed<T>> {
    using type = T;
};

// How a payload is stored in a command: small ones in place, large ones boxed.
template <class T>
using Stored = std::conditional_t<(sizeof(T) > 64), Boxed<T>, T>;

// No payload (an uncovered command number), or the layout its number selects.
using Payload =
    std::variant<std::monostate, Stored<Payload1>, Stored<Payload2>, Stored<Payload5>,
                 Stored<Payload9>, Stored<Payload10>, Stored<Payload11>, Stored<Payload14>,
                 Stored<Payload16>, Stored<Payload17>, Stored<Payload19>, Stored<Payload20>,
                 Stored<Payload21>, Stored<Payload22>, Stored<Payload23>, Stored<Payload24>,
                 Stored<Payload25>, Stored<Payload26>, Stored<Payload27>, Stored<Payload29>,
                 Stored<Payload33>, Stored<Payload35>, Stored<Payload38>>;

// The payload of layout P in `payload` (a Payload, const or not), or null when it has another
// layout.
template <class P, class V>
auto* payload_if(V* payload) {
    // Callers name the plain layout and Stored finds the type really in the variant. get_if by
    // type compiles only if that type occurs exactly once in Payload, so two numbers with one
    // layout must share one alternative.
    auto* stored = std::get_if<Stored<P>>(payload);
    if constexpr (std::is_same_v<Stored<P>, P>) {
        return stored;
    } else {
        // The first star gives the box and the second its record. The test for null must come
        // first, as another layout leaves no box to look into.
        return stored ? &**stored : nullptr;
    }
}
// The payload of layout P; throws std::bad_variant_access when it has another layout.
template <class P, class V>
auto& payload_as(V& payload) {
    // The result refers into the payload itself, so it is valid only until the payload is given
    // another layout or destroyed.
    auto* p = payload_if<P>(&payload);
    if (!p) throw std::bad_variant_access();
    return *p;
}

namespace detail {

// Finds the index by type, so reordering the alternatives of Payload renumbers the table by
// itself; monostate must still stay first, because index 0 means no payload.
template <class T, std::size_t I = 0>
constexpr std::size_t alternative() {
    static_assert(I < std::variant_size_v<Payload>);
    if constexpr (std::is_same_v<std::variant_alternative_t<I, Payload>, Stored<T>>) {
        return I;
    } else {
        return alternative<T, I + 1>();
    }
}

// Which layout each covered command number uses; every other number has no payload.
constexpr std::array<std::uint8_t, 128> make_command_layouts() {
    struct Covered {
        std::size_t number;
        std::size_t index;
    };
    // To cover another number, add its pair here; a new layout also needs its place in Payload. If
    // a number were listed twice, the later entry would win.
    constexpr Covered covered[] = {
        {1, alternative<Payload1>()},   {2, alternative<Payload2>()},
        {5, alternative<Payload5>()},   {6, alternative<Payload5>()},
        {9, alternative<Payload9>()},   {10, alternative<Payload10>()},
        {11, alternative<Payload11>()}, {12, alternative<Payload11>()},
        {14, alternative<Payload14>()}, {16, alternative<Payload16>()},
        {17, alternative<Payload17>()}, {19, alternative<Payload19>()},
        {20, alternative<Payload20>()}, {21, alternative<Payload21>()},
        {22, alternative<Payload22>()}, {23, alternative<Payload23>()},
        {24, alternative<Payload24>()}, {25, alternative<Payload25>()},
        {39, alternative<Payload25>()}, {26, alternative<Payload26>()},
        {30, alternative<Payload26>()}, {31, alternative<Payload26>()},
        {27, alternative<Payload27>()}, {29, alternative<Payload29>()},
        {33, alternative<Payload33>()}, {35, alternative<Payload35>()},
        {38, alternative<Payload38>()},
    };
    // Zero-filled, so each number not listed keeps index 0. Number 39, for example, gets 16, the
    // index of Payload25, and number 3 stays at 0.
    std::array<std::uint8_t, 128> table{};
    for (const Covered& c : covered) table[c.number] = static_cast<std::uint8_t>(c.index);
    return table;
}
inline constexpr std::array<std::uint8_t, 128> command_layouts = make_command_layouts();

}  // namespace detail

// Command numbers select payload layouts; negative numbers (stored bytes 128 to 255) and the
// numbers not in the table are uncovered.
template <>
struct TagLayouts<Payload> {
    using Tag = std::int8_t;
    static constexpr Diagnostic uncovered = Diagnostic::uncovered_command;
    // Being constexpr, this can be evaluated during compilation as well as per record. A stored
    // byte of 200 arrives as -56 and gives 0 without touching the table.
    static constexpr std::size_t index(std::int8_t command_number) {
        return command_number < 0
                   ? 0
                   : detail::command_layouts[static_cast<std::uint8_t>(command_number)];
    }
};

struct CommandRecord {
    // The header alone, 4 + 1 + 1 bytes: a command with an uncovered number has no payload and
    // ends there.
    static constexpr std::size_t min_file_size = 6;
    std::int32_t head_int = 0;
    std::uint8_t head_byte = 0;
    std::int8_t command_number = 0;
    // Must hold the layout that command_number selects, so code that changes the number has to
    // replace the payload with it.
    Payload payload;
    bool operator==(const CommandRecord&) const = default;
};
template <class Io, RecordOf<CommandRecord> R>
void fields(Io& io, R& c) {
    io(c.head_int, c.head_byte);
    // The number and the payload are passed together because the number decides how the bytes
    // after it are read. They must follow the two head fields, as the number is the last byte of
    // the header.
    io.tagged(c.command_number, c.payload);
}

}  // namespace formats
