// Command records: one step of a flow. A six-byte header ends with the command number, which
// selects the layout of the payload that follows; the record has no length field.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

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
template <class Io, RecordOf<CommonBlock> R>
void fields(Io& io, R& p) {
    io(p.short_1, p.short_2, p.byte_1, p.block_1);
}

struct Payload1 {
    std::int16_t short_1 = 0;
    std::int16_t short_2 = 0;
    std::uint8_t byte_1 = 0;
    Bytes<33> block_1{};
    bool operator==(const Payload1&) const = default;
};
template <class Io, RecordOf<Payload1> R>
void fields(Io& io, R& p) {
    io(p.short_1, p.short_2, p.byte_1, p.block_1);
}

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
    std::int16_t short_8 = 0;
    Bytes<5> bytes_2{};
    Bytes<16> block_6{};
    std::uint8_t byte_11 = 0;
    Bytes<3> block_7{};
    bool operator==(const Payload14&) const = default;
};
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
template <class Io, RecordOf<Payload22> R>
void fields(Io& io, R& p) {
    io(p.common, p.byte_1, p.block_1, p.byte_2, p.block_2, p.short_1, p.block_3, p.byte_3,
       p.block_4, p.byte_4, p.byte_5, p.byte_6, p.block_5, p.byte_7, p.block_6, p.ints, p.block_7);
}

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
template <class T>
class Boxed {
  public:
    Boxed() : value_(std::make_unique<T>()) {}
    Boxed(const Boxed& other) : value_(std::make_unique<T>(*other)) {}
    Boxed(Boxed&&) noexcept = default;
    Boxed& operator=(const Boxed& other) {
        if (this != &other) value_ = std::make_unique<T>(*other);
        return *this;
    }
    Boxed& operator=(Boxed&&) noexcept = default;
    ~Boxed() = default;

    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    friend bool operator==(const Boxed& a, const Boxed& b) { return *a == *b; }

  private:
    std::unique_ptr<T> value_;
};
template <class Io, class T>
void fields(Io& io, Boxed<T>& b) {
    io(*b);
}
template <class Io, class T>
void fields(Io& io, const Boxed<T>& b) {
    io(*b);
}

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
    auto* stored = std::get_if<Stored<P>>(payload);
    if constexpr (std::is_same_v<Stored<P>, P>) {
        return stored;
    } else {
        return stored ? &**stored : nullptr;
    }
}
// The payload of layout P; throws std::bad_variant_access when it has another layout.
template <class P, class V>
auto& payload_as(V& payload) {
    auto* p = payload_if<P>(&payload);
    if (!p) throw std::bad_variant_access();
    return *p;
}

// The payload alternative that a command number selects; 0 (no payload) when uncovered.
std::size_t payload_index(std::int8_t command_number);

// Printed to standard output once per uncovered command read and once per one written.
inline constexpr std::string_view uncovered_command_message =
    "\x94\xF1\x91\xCE\x89\x9E\x82\xCC\x83R\x83}\x83\x93\x83h\x94\xD4\x8D\x86\x82\xAA\x8E"
    "w\x92\xE8\x82\xB3\x82\xEA\x82\xDC\x82\xB5\x82\xBD\x81"
    "B\n";

// Writes the payload that a tagged record holds; one without payload (an uncovered number) prints
// `diagnostic` instead, except while only counting bytes.
template <class Writer, class Variant>
void write_tagged_payload(Writer& out, const Variant& payload, std::string_view diagnostic) {
    std::visit(
        [&](const auto& p) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(p)>, std::monostate>) {
                out(p);
            } else if constexpr (!Writer::counting) {
                print_diagnostic(diagnostic);
            }
        },
        payload);
}

struct CommandRecord {
    static constexpr std::size_t min_file_size = 6;
    std::int32_t head_int = 0;
    std::uint8_t head_byte = 0;
    std::int8_t command_number = 0;
    Payload payload;
    bool operator==(const CommandRecord&) const = default;
};

void read_payload(ByteReader& in, std::int8_t command_number, Payload& payload);
void write_payload(ByteWriter& out, const Payload& payload);
void write_payload(ByteCounter& out, const Payload& payload);

template <class Io, RecordOf<CommandRecord> R>
void fields(Io& io, R& c) {
    io(c.head_int, c.head_byte, c.command_number);
    if constexpr (std::is_same_v<Io, ByteReader>) {
        read_payload(io, c.command_number, c.payload);
    } else {
        write_payload(io, c.payload);
    }
}

void read_command(ByteReader& in, CommandRecord& command);
void write_command(ByteWriter& out, const CommandRecord& command);

}  // namespace formats
