// Every text the program shows, in Japanese and English, and the values that stand for a message
// until it is shown. A message is made where a problem is found (a catalogue entry and its
// fields); it becomes text in the user's language only at the edge, in main().
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace program {

enum class Language { japanese, english };

// One entry of the catalogue per value, in the catalogue's order.
enum class MessageId : std::uint16_t {
    // The command line and the window.
    usage,
    version,
    pause,
    unknown_option,
    path_not_found,
    several_folders,
    usage_hint,
    text,
    internal_error,
    out_of_memory,
    problem_line,
    // Inputs.
    input_missing,
    input_near_miss,
    input_is_folder,
    input_not_a_file,
    input_cannot_open,
    input_in_use,
    input_cannot_read,
    input_changed,
    table_too_large,
    // Damaged binary inputs: the plain words first, then the place.
    file_cut_short,
    file_damaged,
    file_of_another_kind,
    bytes_after_stage,
    place_in_file,
    place_at_offset,
    place_end_of_stage,
    detail_end_of_data,
    detail_count,
    detail_text_count,
    detail_slot_text,
    item_byte,
    item_int16,
    item_int32,
    item_block,
    item_text,
    step,
    list_palette_record_a,
    list_palette_character,
    list_palette_item,
    list_numbered_record_a,
    list_numbered_character,
    list_numbered_item,
    list_record_b,
    list_slot,
    list_flow,
    list_condition,
    list_aux_condition,
    list_command,
    list_effect,
    kind_stage,
    kind_character,
    kind_flow,
    kind_table,
    // The system table.
    table_cell,
    table_cell_beyond,
    table_row,
    column_world,
    column_name,
    column_number,
    column_value,
    table_not_a_number,
    table_number_out_of_range,
    table_world_out_of_range,
    table_name_too_long,
    table_name_not_shift_jis,
    table_name_has_zero_byte,
    table_not_code_page_932,
    table_quote_not_closed,
    table_text_after_quote,
    table_header_is_a_row,
    table_world_empty,
    table_world_only,
    table_too_many_cells,
    table_row_sum_out_of_range,
    table_world_sum_out_of_range,
    table_grand_total_out_of_range,
    table_too_many_problems,
    table_utf16,
    table_bad_utf8,
    table_world_without_rows,
    // The shapes that generation needs.
    palette_too_small,
    palette_world_slots,
    too_few_flows,
    too_few_commands,
    too_few_conditions,
    wrong_command,
    wrong_command_two,
    subject_template_character,
    subject_progress_character,
    subject_flow,
    subject_progress_flow,
    subject_template_flow,
    // The output.
    output_is_folder,
    output_cannot_create,
    output_cannot_write,
    output_cannot_replace,
    output_read_only,
    output_in_use,
    backup_cannot_keep,
    output_is_link,
    output_not_a_file,
    output_same_as_input,
    output_not_replaced,
    lock_timed_out,
    waiting_for_other_run,
    folder_cannot_open,
    // Warnings and the summary.
    warning_uncovered_commands,
    warning_uncovered_effects,
    warning_uncovered_both,
    summary_written,
    summary_unchanged,
    summary_contents,
    summary_backup,
    summary_failed,
    // Texts of the system's own errors, where the platform gives none in the user's language.
    error_no_entry,
    error_access,
    error_not_permitted,
    error_read_only_fs,
    error_no_space,
    error_quota,
    error_io,
    error_is_folder,
    error_not_folder,
    error_name_too_long,
    error_too_many_links,
    error_too_many_files,
    error_busy,
    error_exists,
    error_no_memory,
    error_too_big,
    error_other,
    // Separators.
    list_separator,
    step_separator,  // joins two steps of a place
};

struct Arg;

// A catalogue entry and the values of its numbered placeholders ({1}, {2}, …).
struct Message {
    MessageId id;
    std::vector<Arg> args;
    bool operator==(const Message&) const;
};

// An error code of the system: errno on POSIX, GetLastError() on Windows.
struct SystemError {
    std::uint32_t code = 0;
    bool operator==(const SystemError&) const = default;
};

// The value of one placeholder: UTF-8 text, a number, a message of its own, a list of messages
// (joined with the language's list separator) or the system's text for an error code.
struct Arg {
    using Value =
        std::variant<std::string, std::int64_t, Message, std::vector<Message>, SystemError>;
    Value value;

    Arg(std::string text) : value(std::move(text)) {}
    Arg(std::string_view text) : value(std::string(text)) {}
    Arg(const char* text) : value(std::string(text)) {}
    template <class N>
    requires std::is_integral_v<N> Arg(N number) : value(static_cast<std::int64_t>(number)) {}
    Arg(Message message) : value(std::move(message)) {}
    Arg(std::vector<Message> messages) : value(std::move(messages)) {}
    Arg(SystemError error) : value(error) {}
    bool operator==(const Arg& other) const;
};

struct CatalogueEntry {
    MessageId id;
    std::string_view japanese;
    std::string_view english;
};

// Every entry, in the order of MessageId.
std::span<const CatalogueEntry> catalogue();

// The message as UTF-8 text in `language`.
std::string render(const Message& message, Language language);

// Japanese when the user's language is Japanese: on Windows the user's UI language, elsewhere
// the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty.
Language user_language();

}  // namespace program
