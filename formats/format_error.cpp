/*
 * Turns the values of a FormatError into its message. The constructor composes a first text from
 * the fault and its numbers; each add_step, called while the exception passes out through the
 * nested lists, extends the path and composes again. The message is kept in step with the path
 * because what() is noexcept and only hands out the stored string.
 */
#include "formats/format_error.hpp"

namespace formats {

std::string_view list_label(ListKind list) {
    switch (list) {
        case ListKind::palette_record_a:
            return "palette record A";
        case ListKind::palette_character:
            return "palette character";
        case ListKind::palette_item:
            return "palette item";
        case ListKind::numbered_record_a:
            return "numbered record A";
        case ListKind::numbered_character:
            return "numbered character";
        case ListKind::numbered_item:
            return "numbered item";
        case ListKind::record_b:
            return "record B";
        case ListKind::slot:
            return "slot";
        case ListKind::flow:
            return "flow";
        case ListKind::condition:
            return "condition";
        case ListKind::aux_condition:
            return "aux condition";
        case ListKind::command:
            return "command";
        case ListKind::effect:
            return "effect";
    }
    // Each enumerator returns above, so only a value cast from outside the enum gets here.
    return "element";
}

namespace {

std::string_view reading_label(Reading reading) {
    switch (reading) {
        case Reading::byte:
            return "a byte";
        case Reading::int16:
            return "a 2-byte integer";
        case Reading::int32:
            return "a 4-byte integer";
        case Reading::block:
            return "a block of bytes";
        case Reading::text:
            return "text";
    }
    return "a field";
}

}  // namespace

FormatError::FormatError(FormatFault fault, Reading reading, std::size_t offset,
                         std::size_t bytes_left, std::int64_t count, ListKind list)
    : fault_(fault),
      reading_(reading),
      offset_(offset),
      bytes_left_(bytes_left),
      count_(count),
      list_(list) {
    // Must come after the members are set, since it reads them; the path is still empty, so this
    // text has no element prefix.
    compose();
}

void FormatError::add_step(ListKind list, std::size_t index) {
    // Steps arrive innermost first, so each goes to the front: command 3, then flow 12, gives
    // "flow 12, command 3".
    path_.insert(path_.begin(), Step{list, index});
    compose();
}

std::string FormatError::path_text() const {
    std::string text;
    for (const Step& step : path_) {
        if (!text.empty()) text += ", ";
        text += list_label(step.list);
        text += " " + std::to_string(step.index);
    }
    return text;
}

void FormatError::compose() {
    // Assignment, not appending, drops the previous text, so repeated calls don't pile up
    // prefixes.
    message_ = path_text();
    if (!message_.empty()) message_ += ": ";
    const std::string left = std::to_string(bytes_left_);
    // Only end_of_data uses `reading_` and only count_too_large uses `list_`; for the other faults
    // those two never reach the message.
    switch (fault_) {
        case FormatFault::end_of_data:
            message_ += "unexpected end of data (reading " + std::string(reading_label(reading_)) +
                        ", " + left + " bytes left)";
            break;
        case FormatFault::count_too_large:
            message_ += "count " + std::to_string(count_) + " of " +
                        std::string(list_label(list_)) + " records cannot fit in the " + left +
                        " bytes left";
            break;
        case FormatFault::text_count_too_large:
            message_ +=
                "text count " + std::to_string(count_) + " exceeds the " + left + " bytes left";
            break;
        case FormatFault::slot_text_too_long:
            message_ +=
                "slot text count " + std::to_string(count_) + " exceeds the slot's 100 bytes";
            break;
        case FormatFault::bytes_after_stage:
            message_ +=
                left + " bytes follow the end of the stage (they would be lost from the output)";
            break;
    }
    // For a short read this is where the field starts, as Cursor::take fails before moving; for a
    // count fault Cursor passes the count's own first byte, 4 before its position.
    message_ += " at byte " + std::to_string(offset_);
}

}  // namespace formats
