// An element of one of a stage's lists: a record held in memory, or its checked file bytes,
// kept where they stand in the stage's source or shared by many elements (the encoding of a
// template that they all copy). Only the elements that generation reads or edits need be held;
// every other one is written back from its bytes, exactly as writing its record would.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "formats/command.hpp"
#include "formats/diagnostic.hpp"
#include "formats/io.hpp"

namespace formats {

// The file bytes of one element, checked when they were read. `data` shares the ownership of
// the buffer they stand in, so the bytes cannot go while an element refers to them.
struct ElementBytes {
    std::shared_ptr<const std::uint8_t> data;
    std::size_t size = 0;
    // Whether reading the record and writing it back gives these bytes.
    bool canonical = true;
    // The diagnostics that reading the bytes gave, by kind; writing them gives them again.
    std::array<std::size_t, diagnostic_kinds> uncovered{};

    std::span<const std::uint8_t> bytes() const { return {data.get(), size}; }
};

template <class T>
class Element {
  public:
    static constexpr std::size_t min_file_size = T::min_file_size;

    // A default record, held.
    Element() = default;
    // A record, held: `element = record` replaces an element.
    Element(T record) : value_(Boxed<T>(std::move(record))) {}
    explicit Element(ElementBytes bytes) : value_(std::move(bytes)) {}

    // The record, when the element holds one.
    const T* held() const {
        const auto* boxed = std::get_if<Boxed<T>>(&value_);
        return boxed ? &**boxed : nullptr;
    }
    // The bytes, when the element holds no record.
    const ElementBytes* bytes() const { return std::get_if<ElementBytes>(&value_); }

    // The record. The first time, an element in bytes is parsed and holds the record from then
    // on (without reporting diagnostics: checking the bytes reported them); the elements of its
    // own lists stay in bytes.
    const T& record() const {
        if (const ElementBytes* b = bytes()) {
            Boxed<T> record;
            ByteReader in(b->bytes(), nullptr, b->data);
            in(*record);
            value_ = std::move(record);
        }
        return *std::get<Boxed<T>>(value_);
    }
    T& record() { return const_cast<T&>(std::as_const(*this).record()); }

    // Elements are equal when they hold equal records, or else write the same bytes: those they
    // stand in, when both write back as they are.
    friend bool operator==(const Element& a, const Element& b) {
        if (a.held() && b.held()) return *a.held() == *b.held();
        const ElementBytes* x = a.bytes();
        const ElementBytes* y = b.bytes();
        if (x && y && x->canonical && y->canonical)
            return std::ranges::equal(x->bytes(), y->bytes());
        return record_bytes(a, nullptr) == record_bytes(b, nullptr);
    }

  private:
    // Parsing changes how the element is kept, not what it is.
    mutable std::variant<Boxed<T>, ElementBytes> value_;
};

// The element's record, leaving the element as it is: the record it holds, or its bytes parsed
// into `scratch`, for a caller that looks at an element once and keeps nothing of it.
template <class T>
const T& record_of(const Element<T>& element, T& scratch) {
    if (const T* held = element.held()) return *held;
    const ElementBytes& b = *element.bytes();
    ByteReader in(b.bytes(), nullptr, b.data);
    scratch = T{};
    in(scratch);
    return scratch;
}

// ---- Element encoding -----------------------------------------------------------------------
// Reading holds the record, or, when the reader has an owner for its bytes and is not to hold
// this element, checks them and keeps them. Writing emits a held record; copies canonical bytes as
// they stand, reporting the diagnostics they hold; and re-encodes bytes that are not canonical.

template <class T>
Element<T> read_element(ByteReader& in, bool hold) {
    if (!in.owner() || hold) {
        Element<T> element;
        in(element.record());
        return element;
    }
    const std::size_t begin = in.offset();
    ByteChecker check(in.data(), begin, in.diagnostics());
    check.walk_record<T>();
    const std::size_t size = check.offset() - begin;
    const std::uint8_t* first = in.take(size, Reading::block);
    return Element<T>(ElementBytes{std::shared_ptr<const std::uint8_t>(in.owner(), first), size,
                                   check.canonical(), check.uncovered()});
}
// Elements are made one by one: a default element would hold a record only to drop it.
template <class T>
void read_elements(ByteReader& in, ListKind kind, std::int32_t count,
                   std::vector<Element<T>>& list) {
    list.clear();
    if (count <= 0) return;
    const auto n = static_cast<std::size_t>(count);
    // Room for them all at once: an element in memory is a few words, and its count was checked
    // against the bytes left.
    list.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        in_element(kind, i, [&] { list.push_back(read_element<T>(in, in.holds(kind, i))); });
    }
}
template <class Out, class T>
void walk_field(SourceWalk<Out>& in, const Element<T>&) {
    in(blank<T>());
}
template <bool Counting, class T>
void write_field(BasicByteWriter<Counting>& out, const Element<T>& element) {
    if (const T* record = element.held()) {
        out(*record);
        return;
    }
    const ElementBytes& b = *element.bytes();
    if (!b.canonical) {
        Reencoder<BasicByteWriter<Counting>> walk(b.bytes(), out);
        walk.template walk_record<T>();
        return;
    }
    for (std::size_t d = 0; d < diagnostic_kinds; ++d) {
        out.report(static_cast<Diagnostic>(d), b.uncovered[d]);
    }
    out.source_bytes(b.bytes());
}

// One encoding of `record` for every element that copies it: they share its bytes, and each
// one written reports the record's diagnostics.
template <class T>
Element<T> shared_element(const T& record) {
    ElementBytes shared;
    const DiagnosticSink count = [&](Diagnostic d, std::size_t n) {
        shared.uncovered[static_cast<std::size_t>(d)] += n;
    };
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(record_bytes(record, &count));
    shared.size = bytes->size();
    shared.data = std::shared_ptr<const std::uint8_t>(bytes, bytes->data());
    return Element<T>(std::move(shared));
}

}  // namespace formats
