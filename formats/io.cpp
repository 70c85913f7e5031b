#include "formats/io.hpp"

namespace formats {

std::int32_t Cursor::slot_text_count() {
    const std::int32_t count = take_int32();
    if (count > SlotText::capacity) {
        fail_at(pos_ - 4, FormatError::Fault::slot_text_too_long, count);
    }
    if (count > 1 && static_cast<std::size_t>(count) > remaining()) {
        fail_at(pos_ - 4, FormatError::Fault::text_count_too_large, count);
    }
    return count;
}

void Cursor::fail_at(std::size_t offset, FormatError::Fault fault, std::int64_t count,
                     ListKind list) const {
    const Reading reading =
        fault == FormatError::Fault::count_too_large ? Reading::int32 : Reading::text;
    throw FormatError(fault, reading, offset, remaining(), count, list);
}

void Cursor::fail_short(Reading what) const {
    throw FormatError(FormatError::Fault::end_of_data, what, pos_, remaining());
}

template <>
void ByteWriter::make_room(std::size_t n) {
    if (sink_) {
        emit_buffer();
        if (out_.size() < n) out_.resize(n);
    } else {
        out_.resize(std::max(pos_ + n, 2 * out_.size()));
    }
}

}  // namespace formats
