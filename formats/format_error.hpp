// The one error of the formats: a file that ends early, or holds a count that cannot fit in what
// is left of it. The error is values (what went wrong, what was being read, the numbers and the
// element path); what() renders them as an English technical line for logs and tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace formats {

// The lists of the formats, as they name an element's place in a file.
enum class ListKind : std::uint8_t {
    palette_record_a,
    palette_character,
    palette_item,
    numbered_record_a,
    numbered_character,
    numbered_item,
    record_b,
    slot,
    flow,
    condition,
    aux_condition,
    command,
    effect,
};

// "palette character", "flow", …
std::string_view list_label(ListKind list);

// What a reader was taking from the file.
enum class Reading : std::uint8_t { byte, int16, int32, block, text };

// What is wrong with a file of the formats.
enum class FormatFault : std::uint8_t {
    end_of_data,           // fewer bytes left than the field takes
    count_too_large,       // a list's count whose elements cannot fit in the bytes left
    text_count_too_large,  // a text's count that exceeds the bytes left
    slot_text_too_long,    // a slot text count above the slot's 100 bytes
    bytes_after_stage,     // bytes after a stage's last field
};

class FormatError : public std::exception {
  public:
    // One step of an element's place: element `index` of a list of kind `list`.
    struct Step {
        ListKind list;
        std::size_t index;
        bool operator==(const Step&) const = default;
    };

    // `count` is the count read (the count faults); `list` the list that count belongs to
    // (count_too_large); `bytes_left` the bytes after the field or count (after the stage, for
    // bytes_after_stage).
    FormatError(FormatFault fault, Reading reading, std::size_t offset, std::size_t bytes_left,
                std::int64_t count = 0, ListKind list = ListKind::flow);

    // Prepends a step to the path; the list readers call it from the innermost list outwards.
    void add_step(ListKind list, std::size_t index);

    FormatFault fault() const { return fault_; }
    Reading reading() const { return reading_; }
    std::size_t offset() const { return offset_; }
    std::size_t bytes_left() const { return bytes_left_; }
    std::int64_t count() const { return count_; }
    ListKind counted_list() const { return list_; }
    // Outermost step first; empty at the top level of a file.
    const std::vector<Step>& path() const { return path_; }
    // "palette character 40, flow 12, command 3", or empty at the top level.
    std::string path_text() const;
    const char* what() const noexcept override { return message_.c_str(); }

  private:
    void compose();

    FormatFault fault_;
    Reading reading_;
    std::size_t offset_;
    std::size_t bytes_left_;
    std::int64_t count_;
    ListKind list_;
    std::vector<Step> path_;
    std::string message_;
};

}  // namespace formats
