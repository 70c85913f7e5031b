// The encodings every stage-editor record is built from, and the walks over a record's fields.
//
// A record lists its fields once, in file order, in a `fields(io, record)` function template.
// Every walk takes that one list:
//   ByteReader   fills a record from file bytes;
//   ByteWriter   emits a record's file bytes (ByteCounter only counts them);
//   ByteChecker  checks file bytes without storing anything: it finds where a record ends, whether
//                it is canonical (writing it back would give the same bytes) and which
//                diagnostics it holds;
//   Reencoder    copies a record's file bytes to a writer, re-encoding only the fields that are
//                not canonical.
// So reading is the mirror of writing by construction, and checking and re-encoding agree with
// both. The encodings whose two directions differ (counted texts, counted arrays, tagged
// payloads) are defined below the walks, each with all of its halves together.
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "formats/diagnostic.hpp"
#include "formats/format_error.hpp"
#include "formats/sink.hpp"

namespace formats {

// The most elements a list reserves room for before they are read; beyond it the list grows as
// they come.
inline constexpr std::size_t reserve_limit = 4096;

// A raw block, or a run of single-byte fields (laid out alike).
template <std::size_t N>
using Bytes = std::array<std::uint8_t, N>;

// Counted text, byte buffer form: the count exactly as read and, when it exceeds 1, exactly
// `count` bytes. Counts of 0, 1 and below survive a read and a write unchanged.
struct ByteText {
    std::int32_t count = 0;
    std::vector<std::uint8_t> bytes;
    bool operator==(const ByteText&) const = default;
};

// Counted text, fixed slot form: the slot table's texts, at most 100 bytes with the zero.
struct SlotText {
    static constexpr std::int32_t capacity = 100;
    std::int32_t count = 0;
    std::array<std::uint8_t, capacity> bytes{};
    bool operator==(const SlotText&) const = default;
};

// Counted array, block and constructed-array forms: the count as read beside the elements, so a
// negative count is written back as it was read. `elements` holds max(count, 0) records.
template <class T>
struct CountedArray {
    std::int32_t count = 0;
    std::vector<T> elements;
    bool operator==(const CountedArray&) const = default;
};

// Every element kind stored in a counted array states the fewest file bytes one element takes,
// so a count can be checked against the bytes left before anything is allocated.
template <class T>
concept MinSized = requires {
    { T::min_file_size } -> std::convertible_to<std::size_t>;
};

// Constrains a record's `fields` template to one record kind, const (writing) or not (reading).
template <class R, class T>
concept RecordOf = std::same_as<std::remove_const_t<R>, T>;

// Whether `Io` can walk `R` through its field list.
template <class Io, class R>
concept HasFields = requires(Io& io, R& r) {
    fields(io, r);
};

// A default record of kind T. The walks that look only at file bytes (checking, re-encoding,
// sizing) take the fields' types from it and never its values. Made before the program runs, so
// that no call pays for a first-use check.
template <class T>
inline const T blank_record{};
template <class T>
const T& blank() {
    return blank_record<T>;
}

// Walks the element at `index` of a list of kind `list`; an error inside it gains that step of
// the element path on its way out.
template <class Walk>
void in_element(ListKind list, std::size_t index, Walk&& walk) {
    try {
        walk();
    } catch (FormatError& e) {
        e.add_step(list, index);
        throw;
    }
}

// ---- Reading position ---------------------------------------------------------------------

// A position in file bytes, with the bounds checks and the errors that every walk over file
// bytes shares: a reader and a checker fail at the same place with the same error.
class Cursor {
  public:
    Cursor(std::span<const std::uint8_t> data, std::size_t offset) : data_(data), pos_(offset) {}

    std::span<const std::uint8_t> data() const { return data_; }
    std::size_t offset() const { return pos_; }
    std::size_t remaining() const { return data_.size() - pos_; }

    // The next n bytes; the bounds check stays inline, the error is built out of line.
    const std::uint8_t* take(std::size_t n, Reading what) {
        if (n > remaining()) fail_short(what);
        const std::uint8_t* p = data_.data() + pos_;
        pos_ += n;
        return p;
    }
    std::uint8_t take_byte() { return *take(1, Reading::byte); }
    std::int16_t take_int16() {
        const std::uint8_t* p = take(2, Reading::int16);
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
    }
    std::int32_t take_int32() {
        const std::uint8_t* p = take(4, Reading::int32);
        return static_cast<std::int32_t>(
            static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
            (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
    }

    // A list's count; when its elements, `min_element_size` bytes each at least, cannot fit in
    // the bytes left, an error at the count.
    std::int32_t list_count(ListKind list, std::size_t min_element_size) {
        const std::int32_t count = take_int32();
        // count · size fits in 64 bits: the count is below 2^31, an element's least size small.
        if (count > 0 && static_cast<std::uint64_t>(count) * min_element_size > remaining()) {
            fail_at(pos_ - 4, FormatFault::count_too_large, count, list);
        }
        return count;
    }
    // A text's count (every form); above `capacity` (a slot's 100 bytes), or above 1 and beyond
    // the bytes left, an error at the count.
    std::int32_t text_count(std::int32_t capacity = INT32_MAX) {
        const std::int32_t count = take_int32();
        if (count > capacity) fail_at(pos_ - 4, FormatFault::slot_text_too_long, count);
        if (count > 1 && static_cast<std::size_t>(count) > remaining()) {
            fail_at(pos_ - 4, FormatFault::text_count_too_large, count);
        }
        return count;
    }

    // Throws the error of the count `count` read at `offset`, just before the current position.
    [[noreturn]] void fail_at(std::size_t offset, FormatFault fault, std::int64_t count,
                              ListKind list = ListKind::flow) const;

  private:
    [[noreturn]] void fail_short(Reading what) const;

    std::span<const std::uint8_t> data_;
    std::size_t pos_;
};

// ---- Reading into records -----------------------------------------------------------------

class ByteReader : public Cursor {
  public:
    // Reads records from `data`, reporting their diagnostics to `diagnostics` (null: not
    // reported).
    ByteReader(std::span<const std::uint8_t> data, const DiagnosticSink* diagnostics)
        : Cursor(data, 0), diagnostics_(diagnostics) {}
    // The same, except that the elements of a stage's lists are only checked and kept as ranges
    // of `data`, which `owner` keeps alive.
    ByteReader(std::span<const std::uint8_t> data, const DiagnosticSink* diagnostics,
               std::shared_ptr<const void> owner)
        : Cursor(data, 0), diagnostics_(diagnostics), owner_(std::move(owner)) {}

    template <class... T>
    void operator()(T&... fields) {
        (read(fields), ...);
    }
    template <class List>
    void list(ListKind kind, List& list) {
        read_list(*this, kind, list);
    }
    template <class Tag, class Payload>
    void tagged(Tag& tag, Payload& payload) {
        read_tagged(*this, tag, payload);
    }

    void report(Diagnostic d) {
        if (diagnostics_) (*diagnostics_)(d, 1);
    }
    const DiagnosticSink* diagnostics() const { return diagnostics_; }
    // Set when list elements are kept as ranges of the data.
    const std::shared_ptr<const void>& owner() const { return owner_; }
    // With an owner, the elements at `indices` of lists of `kind` are read into records at once
    // (their own lists' elements kept as ranges), for a caller that will change them: each byte
    // is then walked once, not checked first and parsed again.
    void hold(ListKind kind, std::span<const std::size_t> indices) {
        held_kind_ = kind;
        held_ = indices;
    }
    bool holds(ListKind kind, std::size_t index) const {
        return kind == held_kind_ && std::ranges::find(held_, index) != held_.end();
    }

  private:
    void read(std::uint8_t& v) { v = take_byte(); }
    void read(std::int8_t& v) { v = static_cast<std::int8_t>(take_byte()); }
    void read(std::int16_t& v) { v = take_int16(); }
    void read(std::int32_t& v) { v = take_int32(); }
    template <std::size_t N>
    void read(Bytes<N>& block) {
        std::memcpy(block.data(), take(N, Reading::block), N);
    }
    template <class T, std::size_t N>
    void read(std::array<T, N>& values) {
        for (T& v : values) read(v);
    }
    // A nested record through its field list; a text or a list element through its encoding.
    template <class T>
    void read(T& field) {
        if constexpr (HasFields<ByteReader, T>) {
            fields(*this, field);
        } else {
            read_field(*this, field);
        }
    }

    const DiagnosticSink* diagnostics_;
    std::shared_ptr<const void> owner_;
    ListKind held_kind_{};
    std::span<const std::size_t> held_;
};

// ---- Writing and counting -----------------------------------------------------------------

// Emits a record's fields as file bytes: into one growing buffer, or in chunks to a sink so that
// the whole file is never held in memory. With `Counting`, it only adds up how many bytes they
// take, so that a buffer can be allocated once, at its exact size; counting reports nothing.
template <bool Counting>
class BasicByteWriter {
  public:
    // Runs of bytes copied from a source at least this long go to a sink directly.
    static constexpr std::size_t direct_run = std::size_t{64} << 10;

    // Into one growing buffer; diagnostics to `diagnostics` (null: not reported).
    explicit BasicByteWriter(const DiagnosticSink* diagnostics = nullptr)
        : diagnostics_(diagnostics) {}
    // Into a buffer made for exactly `size` bytes, as a counting writer measured them.
    BasicByteWriter(std::size_t size, const DiagnosticSink* diagnostics)
        : diagnostics_(diagnostics) {
        out_.resize(size);
    }
    // To `sink`, at most `chunk` bytes at a time; call flush() last. The buffer starts small and
    // grows to a chunk as the bytes come, so that a small output touches no more memory than it
    // needs.
    BasicByteWriter(const ByteSink& sink, const DiagnosticSink* diagnostics,
                    std::size_t chunk = std::size_t{64} << 10)
        : diagnostics_(diagnostics), sink_(&sink), chunk_(chunk) {
        out_.resize(std::min(chunk, first_buffer));
    }

    std::size_t size() const { return flushed_ + pos_ + pending_.size(); }
    std::vector<std::uint8_t> take_bytes() && {
        emit_pending();
        out_.resize(pos_);
        return std::move(out_);
    }
    // Hands what is buffered to the sink.
    void flush() {
        emit_pending();
        emit_buffer();
    }

    template <class... T>
    void operator()(const T&... fields) {
        (write(fields), ...);
    }
    template <class List>
    void list(ListKind kind, const List& list) {
        write_list(*this, kind, list);
    }
    template <class Tag, class Payload>
    void tagged(const Tag& tag, const Payload& payload) {
        write_tagged(*this, tag, payload);
    }

    void put_bytes(const std::uint8_t* data, std::size_t n) {
        if (std::uint8_t* p = grow(n)) std::memcpy(p, data, n);
    }
    // Bytes as they stand in a source (a file, a shared encoding). A span that continues the
    // previous one joins it, so that adjacent elements are copied as one run; a long run goes to
    // a sink directly, not through the buffer.
    void source_bytes(std::span<const std::uint8_t> bytes) {
        if constexpr (Counting) {
            pos_ += bytes.size();
        } else {
            if (bytes.empty()) return;
            if (!pending_.empty() && pending_.data() + pending_.size() == bytes.data()) {
                pending_ = {pending_.data(), pending_.size() + bytes.size()};
                return;
            }
            emit_pending();
            pending_ = bytes;
        }
    }
    void report(Diagnostic d, std::size_t count) {
        if constexpr (!Counting) {
            if (diagnostics_ && count > 0) (*diagnostics_)(d, count);
        }
    }

  private:
    // Room for n more bytes behind the source bytes not yet emitted; null while counting.
    std::uint8_t* grow(std::size_t n) {
        if constexpr (!Counting) {
            if (!pending_.empty()) emit_pending();
        }
        return room(n);
    }
    // Room for n more bytes in the buffer; null while counting.
    std::uint8_t* room(std::size_t n) {
        if constexpr (Counting) {
            pos_ += n;
            return nullptr;
        } else {
            if (out_.size() - pos_ < n) make_room(n);
            std::uint8_t* p = out_.data() + pos_;
            pos_ += n;
            return p;
        }
    }
    // Out of line, so that the room check inlines into every field write.
    void make_room(std::size_t n);
    void emit_buffer() {
        if (!sink_) return;
        if (pos_ > 0) (*sink_)(std::span<const std::uint8_t>(out_.data(), pos_));
        flushed_ += pos_;
        pos_ = 0;
    }
    void emit_pending() {
        const std::span<const std::uint8_t> run = pending_;
        pending_ = {};
        if (sink_ && run.size() >= direct_run) {
            emit_buffer();
            // In pieces of at most a chunk, so that a sink never needs more than a chunk's room
            // (a comparison with an earlier output reads as many bytes as it is handed).
            for (std::size_t at = 0; at < run.size(); at += chunk_) {
                (*sink_)(run.subspan(at, std::min(chunk_, run.size() - at)));
            }
            flushed_ += run.size();
        } else if (!run.empty()) {
            if (std::uint8_t* p = room(run.size())) std::memcpy(p, run.data(), run.size());
        }
    }

    void write(std::uint8_t v) {
        if (std::uint8_t* p = grow(1)) p[0] = v;
    }
    void write(std::int8_t v) { write(static_cast<std::uint8_t>(v)); }
    void write(std::int16_t v) {
        const auto u = static_cast<std::uint16_t>(v);
        if (std::uint8_t* p = grow(2)) {
            p[0] = static_cast<std::uint8_t>(u);
            p[1] = static_cast<std::uint8_t>(u >> 8);
        }
    }
    void write(std::int32_t v) {
        const auto u = static_cast<std::uint32_t>(v);
        if (std::uint8_t* p = grow(4)) {
            p[0] = static_cast<std::uint8_t>(u);
            p[1] = static_cast<std::uint8_t>(u >> 8);
            p[2] = static_cast<std::uint8_t>(u >> 16);
            p[3] = static_cast<std::uint8_t>(u >> 24);
        }
    }
    template <std::size_t N>
    void write(const Bytes<N>& block) {
        put_bytes(block.data(), N);
    }
    template <class T, std::size_t N>
    void write(const std::array<T, N>& values) {
        for (const T& v : values) write(v);
    }
    template <class T>
    void write(const T& field) {
        if constexpr (HasFields<BasicByteWriter, const T>) {
            fields(*this, field);
        } else {
            write_field(*this, field);
        }
    }

    static constexpr std::size_t first_buffer = std::size_t{64} << 10;

    std::vector<std::uint8_t> out_;
    std::size_t pos_ = 0;
    std::size_t flushed_ = 0;
    std::span<const std::uint8_t> pending_;  // source bytes not yet emitted
    const DiagnosticSink* diagnostics_ = nullptr;
    const ByteSink* sink_ = nullptr;
    std::size_t chunk_ = 0;  // the most bytes handed to the sink at a time
};

using ByteWriter = BasicByteWriter<false>;
using ByteCounter = BasicByteWriter<true>;

template <>
void ByteWriter::make_room(std::size_t n);

// The file bytes of a record: measured first, then written into one buffer of that size.
// Writing reports its diagnostics to `diagnostics` (null: not reported).
template <class Record>
std::vector<std::uint8_t> record_bytes(const Record& record, const DiagnosticSink* diagnostics) {
    ByteCounter counter;
    counter(record);
    ByteWriter out(counter.size(), diagnostics);
    out(record);
    return std::move(out).take_bytes();
}

// ---- Sizing ------------------------------------------------------------------------------

// Adds up the file bytes of a record; a text, a list or a tagged payload makes its size
// variable.
class FixedSizeWalk {
  public:
    std::size_t size = 0;
    bool variable = false;

    template <class... T>
    void operator()(const T&... fields) {
        (add(fields), ...);
    }
    template <class List>
    void list(ListKind, const List&) {
        variable = true;
    }
    template <class Tag, class Payload>
    void tagged(const Tag&, const Payload&) {
        variable = true;
    }

  private:
    void add(std::uint8_t) { size += 1; }
    void add(std::int8_t) { size += 1; }
    void add(std::int16_t) { size += 2; }
    void add(std::int32_t) { size += 4; }
    template <std::size_t N>
    void add(const Bytes<N>&) {
        size += N;
    }
    template <class T, std::size_t N>
    void add(const std::array<T, N>& values) {
        for (const T& v : values) add(v);
    }
    template <class R>
    requires HasFields<FixedSizeWalk, const R>
    void add(const R& r) { fields(*this, r); }
    // Anything else (a list element that may be held or in bytes) is taken as variable.
    template <class T>
    void add(const T&) {
        variable = true;
    }
};

// The file bytes of every record of kind T, or 0 when they vary from record to record: measured
// before the program runs, so that the walks that ask for it in their loops pay nothing.
template <class T>
std::size_t measure_fixed_size() {
    FixedSizeWalk walk;
    const T record{};
    walk(record);
    return walk.variable ? std::size_t{0} : walk.size;
}
template <class T>
inline const std::size_t fixed_file_size_of = measure_fixed_size<T>();
template <class T>
std::size_t fixed_file_size() {
    return fixed_file_size_of<T>;
}

// ---- Checking and re-encoding -----------------------------------------------------------

// Walks a record's fields over its file bytes. With `Out` void it checks them (ByteChecker):
// nothing is stored or allocated; it notes whether a field is not canonical and counts the
// diagnostics, reporting them to a sink as they end. With `Out` a writer it re-encodes them
// (Reencoder): canonical stretches are copied to the writer as they stand, and each field that
// is not canonical is written as writing its record would.
template <class Out>
class SourceWalk : public Cursor {
  public:
    // Checks the bytes of `data` from `offset`; diagnostics go to `diagnostics` (null: counted
    // only).
    SourceWalk(std::span<const std::uint8_t> data, std::size_t offset,
               const DiagnosticSink* diagnostics) requires std::is_void_v<Out>
        : Cursor(data, offset), diagnostics_(diagnostics) {}
    // Re-encodes the bytes of `data`, which must hold one checked record, to `out`.
    template <std::same_as<Out> Writer>
    SourceWalk(std::span<const std::uint8_t> data, Writer& out) : Cursor(data, 0), out_(&out) {}

    // Walks one record of kind T; diagnostics still counted are reported, also when the bytes
    // turn out to be broken.
    template <class T>
    void walk_record() {
        try {
            walk(blank<T>());
        } catch (const FormatError&) {
            report_pending();
            throw;
        }
        report_pending();
        if constexpr (!std::is_void_v<Out>)
            out_->source_bytes(data().subspan(copied_, offset() - copied_));
    }

    bool canonical() const { return canonical_; }
    const std::array<std::size_t, diagnostic_kinds>& uncovered() const { return uncovered_; }

    template <class... T>
    void operator()(const T&... fields) {
        (walk(fields), ...);
    }
    template <class List>
    void list(ListKind kind, const List& list) {
        walk_list(*this, kind, list);
    }
    template <class Tag, class Payload>
    void tagged(const Tag& tag, const Payload& payload) {
        walk_tagged(*this, tag, payload);
    }

    // The bytes from `begin` to the current position are a field that does not re-encode as it
    // stands; `emit(writer)` writes what writing its record would.
    template <class Emit>
    void replace(std::size_t begin, Emit emit) {
        canonical_ = false;
        if constexpr (!std::is_void_v<Out>) {
            out_->source_bytes(data().subspan(copied_, begin - copied_));
            emit(*out_);
            copied_ = offset();
        }
    }
    // A tag that the formats do not cover.
    void uncovered(Diagnostic d) {
        if (pending_ > 0 && d != pending_kind_) report_pending();
        pending_kind_ = d;
        ++pending_;
        ++uncovered_[static_cast<std::size_t>(d)];
    }

  private:
    void report_pending() {
        if (pending_ == 0) return;
        if constexpr (std::is_void_v<Out>) {
            if (diagnostics_) (*diagnostics_)(pending_kind_, pending_);
        } else {
            out_->report(pending_kind_, pending_);
        }
        pending_ = 0;
    }

    void walk(std::uint8_t) { take(1, Reading::byte); }
    void walk(std::int8_t) { take(1, Reading::byte); }
    void walk(std::int16_t) { take(2, Reading::int16); }
    void walk(std::int32_t) { take(4, Reading::int32); }
    template <std::size_t N>
    void walk(const Bytes<N>&) {
        take(N, Reading::block);
    }
    template <class T, std::size_t N>
    void walk(const std::array<T, N>& values) {
        if constexpr (std::is_integral_v<T>) {
            // One step when they fit; one at a time to fail where a reader would.
            if (N * sizeof(T) <= remaining()) {
                take(N * sizeof(T), Reading::block);
                return;
            }
        }
        for (const T& v : values) walk(v);
    }
    // A record of fixed size in one step when it fits; field by field otherwise, so that broken
    // bytes fail where a reader would.
    template <class T>
    void walk(const T& field) {
        if constexpr (HasFields<SourceWalk, const T>) {
            const std::size_t n = fixed_file_size<T>();
            if (n != 0 && n <= remaining()) {
                take(n, Reading::block);
                return;
            }
            fields(*this, field);
        } else {
            walk_field(*this, field);
        }
    }

    const DiagnosticSink* diagnostics_ = nullptr;
    Out* out_ = nullptr;
    std::size_t copied_ = 0;  // re-encoding: the bytes before it have gone to `out_`
    bool canonical_ = true;
    std::array<std::size_t, diagnostic_kinds> uncovered_{};
    Diagnostic pending_kind_ = Diagnostic::uncovered_command;
    std::size_t pending_ = 0;  // diagnostics counted, not yet reported
};

using ByteChecker = SourceWalk<void>;
template <class Writer>
using Reencoder = SourceWalk<Writer>;

// ---- Counted text, byte buffer form ---------------------------------------------------------
// The count as stored; `count` bytes follow when it exceeds 1. Always canonical.

inline void read_field(ByteReader& in, ByteText& text) {
    text.count = in.text_count();
    if (text.count > 1) {
        const std::uint8_t* p = in.take(static_cast<std::size_t>(text.count), Reading::text);
        text.bytes.assign(p, p + text.count);
    } else {
        text.bytes.clear();
    }
}
template <bool Counting>
void write_field(BasicByteWriter<Counting>& out, const ByteText& text) {
    out(text.count);
    // Holds exactly `count` bytes whenever the count exceeds 1.
    if (text.count > 1) out.put_bytes(text.bytes.data(), text.bytes.size());
}
template <class Out>
void walk_field(SourceWalk<Out>& in, const ByteText&) {
    const std::int32_t count = in.text_count();
    if (count > 1) in.take(static_cast<std::size_t>(count), Reading::text);
}

// ---- Counted text, string form --------------------------------------------------------------
// Reading keeps the bytes before the first zero (all of them without one); writing stores
// count = length + 1, then the bytes and one zero. So stored bytes are canonical when their
// count is 1, or their only zero is their last byte.

inline void read_field(ByteReader& in, std::string& text) {
    const std::int32_t count = in.text_count();
    if (count > 1) {
        const auto* p =
            reinterpret_cast<const char*>(in.take(static_cast<std::size_t>(count), Reading::text));
        text.assign(p, std::find(p, p + count, '\0'));
    } else {
        text.clear();
    }
}
template <bool Counting>
void write_field(BasicByteWriter<Counting>& out, const std::string& text) {
    out(static_cast<std::int32_t>(text.size() + 1));
    if (text.empty()) return;
    out.put_bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    out(std::uint8_t{0});
}
template <class Out>
void walk_field(SourceWalk<Out>& in, const std::string&) {
    const std::size_t begin = in.offset();
    const std::int32_t count = in.text_count();
    if (count <= 1) {
        if (count != 1) in.replace(begin, [](auto& out) { out(std::int32_t{1}); });
        return;
    }
    const std::uint8_t* p = in.take(static_cast<std::size_t>(count), Reading::text);
    const auto length = static_cast<std::size_t>(std::find(p, p + count, std::uint8_t{0}) - p);
    if (length + 1 == static_cast<std::size_t>(count)) return;
    in.replace(begin, [&](auto& out) {
        out(static_cast<std::int32_t>(length + 1));
        if (length == 0) return;
        out.source_bytes({p, length});
        out(std::uint8_t{0});
    });
}

// ---- Counted text, fixed slot form ----------------------------------------------------------
// The count as stored, at most the slot's 100 bytes; `count` bytes follow when it exceeds 1.

template <bool Counting>
void write_field(BasicByteWriter<Counting>& out, const SlotText& text) {
    // The slot has no room for more; reading never gives such a count.
    if (text.count > SlotText::capacity) {
        throw FormatError(FormatFault::slot_text_too_long, Reading::text, out.size(), 0,
                          text.count);
    }
    out(text.count);
    if (text.count > 1) out.put_bytes(text.bytes.data(), static_cast<std::size_t>(text.count));
}
inline void read_field(ByteReader& in, SlotText& text) {
    text.count = in.text_count(SlotText::capacity);
    if (text.count > 1) {
        const auto n = static_cast<std::size_t>(text.count);
        std::memcpy(text.bytes.data(), in.take(n, Reading::text), n);
    }
}
template <class Out>
void walk_field(SourceWalk<Out>& in, const SlotText&) {
    const std::int32_t count = in.text_count(SlotText::capacity);
    if (count > 1) in.take(static_cast<std::size_t>(count), Reading::text);
}

// ---- Counted array, vector form -------------------------------------------------------------
// The int32 count, then the elements; a count of 0 or less yields none. Writing stores the
// size, so a stored negative count is not canonical: it comes back as 0.

// The max(count, 0) elements after a list's count, in place of those `list` had.
// The list grows as its elements are read: a count that the bytes left allow, but whose
// elements are not there, costs no more memory than the elements that were.
template <MinSized T>
void read_elements(ByteReader& in, ListKind kind, std::int32_t count, std::vector<T>& list) {
    list.clear();
    if (count <= 0) return;
    const auto n = static_cast<std::size_t>(count);
    list.reserve(std::min<std::size_t>(n, reserve_limit));
    for (std::size_t i = 0; i < n; ++i) in_element(kind, i, [&] { in(list.emplace_back()); });
}
template <MinSized T>
void read_list(ByteReader& in, ListKind kind, std::vector<T>& list) {
    read_elements(in, kind, in.list_count(kind, T::min_file_size), list);
}
template <bool Counting, class T>
void write_list(BasicByteWriter<Counting>& out, ListKind, const std::vector<T>& list) {
    out(static_cast<std::int32_t>(list.size()));
    for (const T& e : list) out(e);
}
template <class Out, MinSized T>
void walk_elements(SourceWalk<Out>& in, ListKind kind, std::int32_t count) {
    if (count <= 0) return;
    const auto n = static_cast<std::size_t>(count);
    // Elements of fixed size in one step: the count was checked against the bytes left.
    if (const std::size_t size = fixed_file_size<T>(); size != 0 && n * size <= in.remaining()) {
        in.take(n * size, Reading::block);
        return;
    }
    for (std::size_t i = 0; i < n; ++i) in_element(kind, i, [&] { in(blank<T>()); });
}
template <class Out, MinSized T>
void walk_list(SourceWalk<Out>& in, ListKind kind, const std::vector<T>&) {
    const std::size_t begin = in.offset();
    const std::int32_t count = in.list_count(kind, T::min_file_size);
    if (count < 0) in.replace(begin, [](auto& out) { out(std::int32_t{0}); });
    walk_elements<Out, T>(in, kind, count);
}

// ---- Counted array, block and constructed-array forms ---------------------------------------
// The int32 count as stored, then max(count, 0) elements. Always canonical.

template <MinSized T>
void read_list(ByteReader& in, ListKind kind, CountedArray<T>& list) {
    list.count = in.list_count(kind, T::min_file_size);
    read_elements(in, kind, list.count, list.elements);
}
template <bool Counting, class T>
void write_list(BasicByteWriter<Counting>& out, ListKind, const CountedArray<T>& list) {
    out(list.count);
    for (const T& e : list.elements) out(e);
}
template <class Out, MinSized T>
void walk_list(SourceWalk<Out>& in, ListKind kind, const CountedArray<T>&) {
    walk_elements<Out, T>(in, kind, in.list_count(kind, T::min_file_size));
}

// ---- Fixed number of elements, no count ---------------------------------------------------

template <class T, std::size_t N>
void read_list(ByteReader& in, ListKind kind, std::array<T, N>& list) {
    for (std::size_t i = 0; i < N; ++i) in_element(kind, i, [&] { in(list[i]); });
}
template <bool Counting, class T, std::size_t N>
void write_list(BasicByteWriter<Counting>& out, ListKind, const std::array<T, N>& list) {
    for (const T& e : list) out(e);
}
template <class Out, class T, std::size_t N>
void walk_list(SourceWalk<Out>& in, ListKind kind, const std::array<T, N>&) {
    for (std::size_t i = 0; i < N; ++i) in_element(kind, i, [&] { in(blank<T>()); });
}

// ---- Tagged payload -------------------------------------------------------------------------
// A one-byte tag, then the payload whose layout the tag selects. TagLayouts<Payload> says, for a
// variant of std::monostate and the layouts, the type of the tag, which alternative a tag selects
// (0: none, the tag is uncovered) and which diagnostic an uncovered tag gives. An uncovered tag is
// reported when read and when written, and nothing follows it: the record says nothing of its
// length.

template <class Payload>
struct TagLayouts;

// The layout type of a variant alternative, as a walk over file bytes takes it.
template <class T>
struct Unboxed {
    using type = T;
};
template <class T>
using unboxed_t = typename Unboxed<T>::type;

// The reader of each alternative of `Payload`, by its index (none at 0, the empty one).
template <class Payload, std::size_t... I>
constexpr auto payload_readers(std::index_sequence<I...>) {
    using Read = void (*)(ByteReader&, Payload&);
    return std::array<Read, sizeof...(I)>{[](ByteReader& r, Payload& p) {
        if constexpr (I != 0) r(p.template emplace<I>());
    }...};
}

template <class Tag, class Payload>
void read_tagged(ByteReader& in, Tag& tag, Payload& payload) {
    in(tag);
    const std::size_t index = TagLayouts<Payload>::index(tag);
    if (index == 0) {
        payload = std::monostate{};
        in.report(TagLayouts<Payload>::uncovered);
        return;
    }
    static constexpr auto reads =
        payload_readers<Payload>(std::make_index_sequence<std::variant_size_v<Payload>>{});
    reads[index](in, payload);
}
template <bool Counting, class Tag, class Payload>
void write_tagged(BasicByteWriter<Counting>& out, const Tag& tag, const Payload& payload) {
    out(tag);
    std::visit(
        [&](const auto& p) {
            if constexpr (std::is_same_v<std::decay_t<decltype(p)>, std::monostate>) {
                out.report(TagLayouts<Payload>::uncovered, 1);
            } else {
                out(p);
            }
        },
        payload);
}
// The file bytes of the payload of each layout, or 0 when they vary or there is none.
template <class Payload, std::size_t... I>
std::array<std::size_t, sizeof...(I)> payload_sizes(std::index_sequence<I...>) {
    // Measured here, not taken from fixed_file_size_of: both are made before the program runs, in
    // no set order.
    return {measure_fixed_size<unboxed_t<std::variant_alternative_t<I, Payload>>>()...};
}
template <class Payload>
inline const auto fixed_payload_sizes_of =
    payload_sizes<Payload>(std::make_index_sequence<std::variant_size_v<Payload>>{});
template <class Payload>
const auto& fixed_payload_sizes() {
    return fixed_payload_sizes_of<Payload>;
}

// The check-only walk of each alternative of `Payload`, by its index (none at 0, the empty one).
template <class Out, class Payload, std::size_t... I>
constexpr auto payload_walks(std::index_sequence<I...>) {
    using Walk = void (*)(SourceWalk<Out>&);
    return std::array<Walk, sizeof...(I)>{[](SourceWalk<Out>& w) {
        if constexpr (I != 0) w(blank<unboxed_t<std::variant_alternative_t<I, Payload>>>());
    }...};
}

template <class Out, class Tag, class Payload>
void walk_tagged(SourceWalk<Out>& in, const Tag&, const Payload&) {
    const std::uint8_t stored = in.take_byte();
    const std::size_t index = TagLayouts<Payload>::index(static_cast<Tag>(stored));
    if (index == 0) {
        in.uncovered(TagLayouts<Payload>::uncovered);
        return;
    }
    // A payload of fixed size in one step when it fits; otherwise through its field list.
    if (const std::size_t size = fixed_payload_sizes<Payload>()[index];
        size != 0 && size <= in.remaining()) {
        in.take(size, Reading::block);
        return;
    }
    static constexpr auto walks =
        payload_walks<Out, Payload>(std::make_index_sequence<std::variant_size_v<Payload>>{});
    walks[index](in);
}

}  // namespace formats
