#include "formats/io.hpp"

#include <algorithm>
#include <cstdio>

namespace formats {

void print_diagnostic(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

FormatError::FormatError(std::string problem, std::size_t offset)
    : std::runtime_error(problem), problem_(std::move(problem)), offset_(offset) {
    compose();
}

void FormatError::add_context(std::string_view label, std::size_t index) {
    std::string step = std::string(label) + " " + std::to_string(index);
    path_ = path_.empty() ? step : step + ", " + path_;
    compose();
}

void FormatError::compose() {
    message_ = path_.empty() ? std::string() : path_ + ": ";
    message_ += problem_ + " at byte " + std::to_string(offset_);
}

template <>
void ByteWriter::make_room(std::size_t n) {
    if (sink_) {
        flush();
        if (out_.size() < n) out_.resize(n);
    } else {
        out_.resize(std::max(pos_ + n, 2 * out_.size()));
    }
}

void ByteReader::fail(std::string problem) const { throw FormatError(std::move(problem), pos_); }

void ByteReader::fail_short(std::string_view what) const {
    fail("unexpected end of data (reading " + std::string(what) + ", " +
         std::to_string(remaining()) + " bytes left)");
}

std::int32_t ByteReader::read_count(std::string_view label, std::size_t min_element_size) {
    std::int32_t count = 0;
    read(count);
    if (count > 0 && static_cast<std::size_t>(count) > remaining() / min_element_size) {
        pos_ -= 4;
        fail("count " + std::to_string(count) + " of " + std::string(label) +
             " records cannot fit in the " + std::to_string(remaining() - 4) + " bytes left");
    }
    return count;
}

// A text count that exceeds the bytes left is reported at the count, before any allocation.
static void check_text_count(ByteReader& in, std::int32_t count) {
    if (count > 1 && static_cast<std::size_t>(count) > in.remaining()) {
        throw FormatError("text count " + std::to_string(count) + " exceeds the " +
                              std::to_string(in.remaining()) + " bytes left",
                          in.offset() - 4);
    }
}

void ByteReader::read(ByteText& text) {
    read(text.count);
    check_text_count(*this, text.count);
    if (text.count > 1) {
        const std::uint8_t* p = take(static_cast<std::size_t>(text.count), "text");
        text.bytes.assign(p, p + text.count);
    }
}

void ByteReader::read(std::string& text) {
    std::int32_t count = 0;
    read(count);
    check_text_count(*this, count);
    if (count > 1) {
        const auto* p =
            reinterpret_cast<const char*>(take(static_cast<std::size_t>(count), "text"));
        text.assign(p, std::find(p, p + count, '\0'));
    }
}

void ByteReader::read(SlotText& text) {
    read(text.count);
    if (text.count > SlotText::capacity) {
        pos_ -= 4;
        fail("slot text count " + std::to_string(text.count) + " exceeds the slot's " +
             std::to_string(SlotText::capacity) + " bytes");
    }
    check_text_count(*this, text.count);
    if (text.count > 1) {
        std::memcpy(text.bytes.data(), take(static_cast<std::size_t>(text.count), "text"),
                    static_cast<std::size_t>(text.count));
    }
}

}  // namespace formats
