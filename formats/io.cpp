/*
 * Out-of-line slow paths of the byte walks: throwing a cursor's errors and enlarging a writer's
 * buffer.
 */
#include "formats/io.hpp"

#include <algorithm>

namespace formats {

void Cursor::fail_at(std::size_t offset, FormatFault fault, std::int64_t count,
                     ListKind list) const {
    const Reading reading = fault == FormatFault::count_too_large ? Reading::int32 : Reading::text;
    throw FormatError(fault, reading, offset, remaining(), count, list);
}

void Cursor::fail_short(Reading what) const {
    throw FormatError(FormatFault::end_of_data, what, pos_, remaining());
}

template <>
void ByteWriter::make_room(std::size_t n) {
    if (sink_) {
        // Resets `pos_` to 0, so the sizes below need to cover only `n`, not bytes already
        // buffered.
        emit_buffer();
        if (out_.size() < n) {
            out_.resize(n);
        } else if (out_.size() < chunk_) {
            out_.resize(std::min(chunk_, 2 * out_.size()));
        }
    } else {
        // Doubling keeps repeated small writes from reallocating each time.
        out_.resize(std::max(pos_ + n, 2 * out_.size()));
    }
}

}  // namespace formats
