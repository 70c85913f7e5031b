// The encodings every stage-editor record is built from: little-endian integers, raw blocks,
// counted texts and counted arrays, and the reader and writer that walk a record's field list.
//
// A record type lists its fields once, in file order, in a `fields(io, record)` function
// template. ByteReader fills the fields from a byte buffer, ByteWriter emits them, so reading is
// the mirror of writing by construction.
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace formats {

// A file that ends early or holds a count that cannot fit in the bytes left. Carries the byte
// offset and what was being read; the array readers add the element path on the way out.
class FormatError : public std::runtime_error {
  public:
    FormatError(std::string problem, std::size_t offset);

    // Prepends "label index" to the element path (called from the innermost array outwards).
    void add_context(std::string_view label, std::size_t index);

    std::size_t offset() const { return offset_; }
    const std::string& problem() const { return problem_; }
    // "palette character 40, flow 12, command 3", or empty at the top level.
    const std::string& path() const { return path_; }
    const char* what() const noexcept override { return message_.c_str(); }

  private:
    void compose();

    std::string problem_;
    std::size_t offset_;
    std::string path_;
    std::string message_;
};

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
concept Element = requires {
    T::min_file_size;
};

// Constrains a record's `fields` template to one record kind, const (writing) or not (reading).
template <class R, class T>
concept RecordOf = std::same_as<std::remove_const_t<R>, T>;

// Where the elements of one list stand in the file a record was read from, so that an edit that
// looks at only a few of them need not hold the rest: the reader reads and checks every element
// but leaves empty those that `hold` declines, and the writer copies those back from the file.
struct ListPlaces {
    // Reading: whether to keep element `index` in memory; must be set before reading.
    std::function<bool(std::size_t index)> hold;
    // Set by the reader. Element i stood at file[bounds[i], bounds[i + 1]).
    std::span<const std::uint8_t> file;
    std::vector<std::size_t> bounds;
    // Per element, whether the writer takes it from `file`: set by the reader for every
    // element it did not hold; an edit that replaces such an element must clear its flag.
    std::vector<bool> from_file;
    // Set by the reader: the diagnostic lines printed while reading the elements it did not
    // hold, each with its element's index, so that copying an element from the file prints
    // them again, as writing its record would.
    std::vector<std::pair<std::size_t, std::string_view>> diagnostics;
};

// Prints one of the fixed diagnostic lines to standard output.
void print_diagnostic(std::string_view line);

class ByteReader {
  public:
    explicit ByteReader(std::span<const std::uint8_t> data, ListPlaces* places = nullptr)
        : data_(data), places_(places) {}

    std::size_t offset() const { return pos_; }
    std::size_t remaining() const { return data_.size() - pos_; }

    template <class... T>
    void operator()(T&... fields) {
        (read(fields), ...);
    }

    // Vector form: a stored count of 0 or less leaves the list as it is (empty).
    template <Element T>
    void list(std::string_view label, std::vector<T>& v) {
        const std::int32_t count = read_count(label, T::min_file_size);
        if (count > 0) read_elements(label, v, static_cast<std::size_t>(count));
    }

    // Block and constructed-array forms: the count is kept as read.
    template <Element T>
    void list(std::string_view label, CountedArray<T>& a) {
        a.count = read_count(label, T::min_file_size);
        if (a.count > 0) read_elements(label, a.elements, static_cast<std::size_t>(a.count));
    }

    // A fixed number of elements with no count in front.
    template <class T, std::size_t N>
    void list(std::string_view label, std::array<T, N>& a) {
        for (std::size_t i = 0; i < N; ++i) read_element(label, i, a[i]);
    }

    // The one list whose places are recorded, when the reader was given ListPlaces; otherwise
    // a counted array like any other.
    template <Element T>
    void placed_list(std::string_view label, CountedArray<T>& a) {
        if (!places_) return list(label, a);
        a.count = read_count(label, T::min_file_size);
        const std::size_t n = a.count > 0 ? static_cast<std::size_t>(a.count) : 0;
        places_->file = data_;
        places_->bounds.assign(1, pos_);
        places_->bounds.reserve(n + 1);
        places_->from_file.assign(n, false);
        places_->diagnostics.clear();
        a.elements.resize(n);
        // Elements not held are all read into this one record, which keeps what it has
        // allocated from one element to the next; only the bytes they take matter.
        T scratch;
        for (std::size_t i = 0; i < n; ++i) {
            const bool held = places_->hold(i);
            unheld_element_ = held ? no_element : i;
            read_element(label, i, held ? a.elements[i] : scratch);
            unheld_element_ = no_element;
            places_->bounds.push_back(pos_);
            places_->from_file[i] = !held;
        }
    }

    // Prints a diagnostic line met while reading.
    void diagnostic(std::string_view line) {
        print_diagnostic(line);
        if (unheld_element_ != no_element) places_->diagnostics.emplace_back(unheld_element_, line);
    }

    // Throws FormatError at the current offset.
    [[noreturn]] void fail(std::string problem) const;

  private:
    // The next n bytes; the bounds check stays inline, the error is built out of line.
    const std::uint8_t* take(std::size_t n, std::string_view what) {
        if (n > remaining()) fail_short(what);
        const std::uint8_t* p = data_.data() + pos_;
        pos_ += n;
        return p;
    }
    [[noreturn]] void fail_short(std::string_view what) const;
    std::int32_t read_count(std::string_view label, std::size_t min_element_size);

    template <class T>
    void read_elements(std::string_view label, std::vector<T>& v, std::size_t count) {
        v.resize(count);
        for (std::size_t i = 0; i < count; ++i) read_element(label, i, v[i]);
    }

    template <class T>
    void read_element(std::string_view label, std::size_t index, T& element) {
        try {
            read(element);
        } catch (FormatError& e) {
            e.add_context(label, index);
            throw;
        }
    }

    void read(std::uint8_t& v) { v = *take(1, "a byte"); }
    void read(std::int8_t& v) { v = static_cast<std::int8_t>(*take(1, "a byte")); }
    void read(std::int16_t& v) {
        const std::uint8_t* p = take(2, "a 2-byte integer");
        v = static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
    }
    void read(std::int32_t& v) {
        const std::uint8_t* p = take(4, "a 4-byte integer");
        v = static_cast<std::int32_t>(
            static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
            (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
    }
    template <std::size_t N>
    void read(std::array<std::uint8_t, N>& block) {
        std::memcpy(block.data(), take(N, "a block of bytes"), N);
    }
    template <class T, std::size_t N>
    requires(!std::is_same_v<T, std::uint8_t>) void read(std::array<T, N>& values) {
        for (T& v : values) read(v);
    }
    void read(ByteText& text);
    void read(std::string& text);
    void read(SlotText& text);
    template <class Record>
    requires requires(ByteReader& io, Record& r) { fields(io, r); }
    void read(Record& r) { fields(*this, r); }

    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
    ListPlaces* places_ = nullptr;
    static constexpr std::size_t no_element = SIZE_MAX;
    std::size_t unheld_element_ = no_element;  // the placed element being read, when not held
};

// Receives the bytes of a file being written, chunk after chunk.
using ByteSink = std::function<void(std::span<const std::uint8_t>)>;

// Emits a record's fields as file bytes: into one growing buffer, or in chunks to a sink so that
// the whole file is never held in memory. With `Counting`, it only adds up how many bytes they
// take, so that a buffer can be allocated once, at its exact size.
template <bool Counting>
class BasicByteWriter {
  public:
    static constexpr bool counting = Counting;

    BasicByteWriter() = default;
    // A writer whose buffer already holds `size` bytes, as a counting writer measured them.
    explicit BasicByteWriter(std::size_t size) { out_.resize(size); }
    // A writer that hands its bytes to `sink` about `chunk` bytes at a time; call flush() last.
    explicit BasicByteWriter(const ByteSink& sink, std::size_t chunk = std::size_t{1} << 20)
        : sink_(&sink) {
        out_.resize(chunk);
    }
    // The same, taking the elements of the placed list that are still marked from the file.
    BasicByteWriter(const ByteSink& sink, const ListPlaces& places) : BasicByteWriter(sink) {
        places_ = &places;
    }

    std::size_t size() const { return flushed_ + pos_; }
    std::vector<std::uint8_t> take_bytes() && {
        out_.resize(pos_);
        return std::move(out_);
    }
    void flush() {
        if (sink_ && pos_ > 0) (*sink_)(std::span<const std::uint8_t>(out_.data(), pos_));
        flushed_ += pos_;
        pos_ = 0;
    }

    template <class... T>
    void operator()(const T&... fields) {
        (write(fields), ...);
    }

    template <class T>
    void list(std::string_view, const std::vector<T>& v) {
        write(static_cast<std::int32_t>(v.size()));
        for (const T& e : v) write(e);
    }

    template <class T>
    void list(std::string_view, const CountedArray<T>& a) {
        write(a.count);
        for (const T& e : a.elements) write(e);
    }

    template <class T, std::size_t N>
    void list(std::string_view, const std::array<T, N>& a) {
        for (const T& e : a) write(e);
    }

    template <class T>
    void placed_list(std::string_view label, const CountedArray<T>& a) {
        if (!places_) return list(label, a);
        if (places_->from_file.size() != a.elements.size() ||
            places_->bounds.size() != a.elements.size() + 1) {
            throw std::logic_error("the list's places do not match its elements");
        }
        write(a.count);
        for (std::size_t i = 0; i < a.elements.size();) {
            if (!places_->from_file[i]) {
                write(a.elements[i++]);
                continue;
            }
            // A run of elements from the file is one range of it.
            std::size_t end = i;
            while (end < a.elements.size() && places_->from_file[end]) ++end;
            write_file_bytes(places_->file.subspan(places_->bounds[i],
                                                   places_->bounds[end] - places_->bounds[i]));
            if constexpr (!Counting) {
                // Lines of elements replaced since they were read are not theirs any more.
                const auto& lines = places_->diagnostics;
                for (; replayed_ < lines.size() && lines[replayed_].first < end; ++replayed_) {
                    if (lines[replayed_].first >= i) print_diagnostic(lines[replayed_].second);
                }
            }
            i = end;
        }
    }

  private:
    // Room for n more bytes; null while counting.
    std::uint8_t* grow(std::size_t n) {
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
    void write_bytes(const std::uint8_t* data, std::size_t n) {
        if (std::uint8_t* p = grow(n)) std::memcpy(p, data, n);
    }
    // Bytes taken from a file as they stand: a sink gets a long run directly, without a copy.
    void write_file_bytes(std::span<const std::uint8_t> bytes) {
        if constexpr (!Counting) {
            if (sink_ && bytes.size() >= out_.size()) {
                flush();
                for (std::size_t done = 0; done < bytes.size();) {
                    const std::size_t n = std::min(out_.size(), bytes.size() - done);
                    (*sink_)(bytes.subspan(done, n));
                    done += n;
                }
                flushed_ += bytes.size();
                return;
            }
        }
        write_bytes(bytes.data(), bytes.size());
    }
    template <std::size_t N>
    void write(const std::array<std::uint8_t, N>& block) {
        write_bytes(block.data(), N);
    }
    template <class T, std::size_t N>
    requires(!std::is_same_v<T, std::uint8_t>) void write(const std::array<T, N>& values) {
        for (const T& v : values) write(v);
    }
    void write(const ByteText& text) {
        write(text.count);
        // Holds exactly `count` bytes whenever the count exceeds 1.
        if (text.count > 1) write_bytes(text.bytes.data(), text.bytes.size());
    }
    void write(const std::string& text) {
        write(static_cast<std::int32_t>(text.size() + 1));
        if (text.empty()) return;
        write_bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        write(std::uint8_t{0});
    }
    void write(const SlotText& text) {
        if (text.count > SlotText::capacity) {
            throw FormatError(
                "slot text count " + std::to_string(text.count) + " exceeds the slot's 100 bytes",
                size());
        }
        write(text.count);
        if (text.count > 1) write_bytes(text.bytes.data(), static_cast<std::size_t>(text.count));
    }
    template <class Record>
    requires requires(BasicByteWriter& io, const Record& r) { fields(io, r); }
    void write(const Record& r) { fields(*this, r); }

    std::vector<std::uint8_t> out_;
    std::size_t pos_ = 0;
    std::size_t flushed_ = 0;
    const ByteSink* sink_ = nullptr;
    const ListPlaces* places_ = nullptr;
    std::size_t replayed_ = 0;  // diagnostics of the placed list printed so far
};

using ByteWriter = BasicByteWriter<false>;
using ByteCounter = BasicByteWriter<true>;

template <>
void ByteWriter::make_room(std::size_t n);

// The file bytes of a record: measured first, then written into one buffer of that size.
template <class Record>
std::vector<std::uint8_t> record_bytes(const Record& record) {
    ByteCounter counter;
    counter(record);
    ByteWriter out(counter.size());
    out(record);
    return std::move(out).take_bytes();
}

}  // namespace formats
