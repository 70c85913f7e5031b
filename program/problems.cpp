#include "program/problems.hpp"

#include <algorithm>
#include <optional>
#include <system_error>

#include "generator/palette.hpp"
#include "platform/system.hpp"
#include "program/file_names.hpp"
#include "text/character_kinds.hpp"
#include "text/cp932.hpp"

namespace program {
namespace {

namespace fs = std::filesystem;
using formats::FormatFault;
using table::TableFault;

// A cell's code page 932 text as readable text for a message: at most about 40 characters.
CellText shown_cell(std::string_view cp932) {
    constexpr std::size_t most = 40;
    std::u32string characters = text::cp932::decode(cp932);
    if (characters.size() > most) {
        characters.resize(most);
        characters += U'\u2026';
    }
    return CellText{text::cp932::to_utf8(characters)};
}

// A cell with a currency sign as the user saw it: Japanese Windows shows the byte 0x5C as the
// yen sign, which the table then reports.
CellText shown_currency_cell(const table::TableProblem& p) {
    CellText shown = shown_cell(p.cell);
    if (p.character != U'\u00A5') return shown;
    for (std::size_t at = shown.text.find('\\'); at != std::string::npos;
         at = shown.text.find('\\', at))
        shown.text.replace(at, 1, "\u00A5");
    return shown;
}

// A spreadsheet's name for a column: A to Z, then AA, AB, ...
Text column_letters(std::size_t column) {
    std::string letters;
    for (; column > 0; column = (column - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (column - 1) % 26));
    return Text{letters};
}

// What a row's cell holds: A world, B name, C number, D to I values 1 to 6.
Message column_meaning(std::size_t column) {
    if (column == 1) return msg::column_world();
    if (column == 2) return msg::column_name();
    if (column == 3) return msg::column_number();
    return msg::column_value(column - 3);
}

std::string hex_code_point(char32_t c) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (std::uint32_t v = c; v > 0 || hex.size() < 4; v >>= 4)
        hex.insert(hex.begin(), digits[v & 15]);
    return hex;
}

// A character that code page 932 lacks, by its code alone where drawing it would show a box or
// nothing, or as an emoji.
Message missing_character(char32_t c) {
    const Text code{hex_code_point(c)};
    if (text::is_emoji(c)) return msg::table_not_code_page_932(msg::character_emoji(code));
    if (text::is_hard_to_show(c)) return msg::table_not_code_page_932(msg::character_undrawn(code));
    return msg::table_not_code_page_932(
        msg::character_drawn(CellText{text::cp932::to_utf8(std::u32string(1, c))}, code));
}

// `what` at its place in the table: a cell, by its row, its column's letters and (within the
// nine columns of a row) what the column holds; or a whole row.
Message at_table_place(const table::TableProblem& p, const FileName& file, Message what) {
    if (p.column == 0) return msg::table_row(file, p.line, std::move(what));
    if (p.column > 9)
        return msg::table_cell_beyond(file, p.line, column_letters(p.column), std::move(what));
    return msg::table_cell(file, p.line, column_letters(p.column), column_meaning(p.column),
                           std::move(what));
}

// What a damaged workbook's reader met, and where: the part of the zip and the offset in it.
Detail workbook_detail(const table::TableProblem& p) {
    using workbook::Fault;
    const Text part{p.cell};
    const auto in_part = [&](Message what) {
        return Detail{msg::workbook_part_place(part, std::move(what))};
    };
    const auto at_offset = [&](Message what) {
        return Detail{msg::workbook_place(part, p.value, std::move(what))};
    };
    switch (p.detail) {
        case Fault::zip64:
            return Detail{msg::detail_zip64()};
        case Fault::compression_method:
            return in_part(msg::detail_compression_method(p.value));
        case Fault::inflate_failed:
            return in_part(msg::detail_inflate_failed());
        case Fault::size_mismatch:
            return in_part(msg::detail_size_mismatch());
        case Fault::crc_mismatch:
            return in_part(msg::detail_crc_mismatch());
        case Fault::part_missing:
            return in_part(msg::detail_part_missing());
        case Fault::external_part:
            return in_part(msg::detail_external_part());
        case Fault::xml_malformed:
            return at_offset(msg::detail_xml_malformed());
        case Fault::xml_doctype:
            return at_offset(msg::detail_xml_doctype());
        case Fault::xml_not_utf8:
            return at_offset(msg::detail_xml_not_utf8());
        case Fault::cell_reference:
            return at_offset(msg::detail_cell_reference());
        case Fault::cell_value:
            return at_offset(msg::detail_cell_value());
        case Fault::zip_damaged:
        case Fault::compound_file:
        case Fault::not_a_zip:
        case Fault::encrypted:
        case Fault::part_too_large:
        case Fault::not_a_workbook:
        case Fault::not_a_worksheet:
            break;
    }
    if (p.cell.empty()) return Detail{msg::detail_zip_damaged(p.value)};
    return in_part(msg::detail_zip_damaged(p.value));
}

Message kind_words(FileKind kind) {
    switch (kind) {
        case FileKind::stage:
            return msg::kind_stage();
        case FileKind::character:
            return msg::kind_character();
        case FileKind::flow:
            return msg::kind_flow();
        case FileKind::table:
            return msg::kind_table();
    }
    return msg::kind_stage();
}

Message list_words(formats::ListKind list) {
    using formats::ListKind;
    switch (list) {
        case ListKind::palette_record_a:
            return msg::list_palette_record_a();
        case ListKind::palette_character:
            return msg::list_palette_character();
        case ListKind::palette_item:
            return msg::list_palette_item();
        case ListKind::numbered_record_a:
            return msg::list_numbered_record_a();
        case ListKind::numbered_character:
            return msg::list_numbered_character();
        case ListKind::numbered_item:
            return msg::list_numbered_item();
        case ListKind::record_b:
            return msg::list_record_b();
        case ListKind::slot:
            return msg::list_slot();
        case ListKind::flow:
            return msg::list_flow();
        case ListKind::condition:
            return msg::list_condition();
        case ListKind::aux_condition:
            return msg::list_aux_condition();
        case ListKind::command:
            return msg::list_command();
        case ListKind::effect:
            return msg::list_effect();
    }
    return msg::list_flow();
}

Message item_words(formats::Reading reading) {
    using formats::Reading;
    switch (reading) {
        case Reading::byte:
            return msg::item_byte();
        case Reading::int16:
            return msg::item_int16();
        case Reading::int32:
            return msg::item_int32();
        case Reading::block:
            return msg::item_block();
        case Reading::text:
            return msg::item_text();
    }
    return msg::item_block();
}

// `what` at the reader's place: "palette character 40, flow 12, command 3" in the language and
// the offset, or the offset alone at the top level of the file.
Message at_file_place(const formats::FormatError& e, Message what) {
    if (e.path().empty()) return msg::place_at_offset(e.offset(), std::move(what));
    std::optional<Message> path;
    for (const formats::FormatError::Step& s : e.path()) {
        Message step = msg::step(list_words(s.list), s.index);
        if (path) {
            path = msg::step_separator(std::move(*path), std::move(step));
        } else {
            path = std::move(step);
        }
    }
    return msg::place_in_file(std::move(*path), e.offset(), std::move(what));
}

// Where the reader stopped and what it met there, in numbers, for whoever investigates.
Detail format_detail(const formats::FormatError& e) {
    switch (e.fault()) {
        case FormatFault::end_of_data:
            return {
                at_file_place(e, msg::detail_end_of_data(item_words(e.reading()), e.bytes_left()))};
        case FormatFault::count_too_large:
            return {at_file_place(
                e, msg::detail_count(list_words(e.counted_list()), e.count(), e.bytes_left()))};
        case FormatFault::text_count_too_large:
            return {at_file_place(e, msg::detail_text_count(e.count(), e.bytes_left()))};
        case FormatFault::slot_text_too_long:
            return {at_file_place(e, msg::detail_slot_text(e.count()))};
        case FormatFault::bytes_after_stage:
            return {msg::place_end_of_stage(e.offset())};
    }
    return {msg::place_end_of_stage(e.offset())};
}

// The extension of a name: from its last dot.
std::u8string_view extension_of(std::u8string_view name) {
    const std::size_t dot = name.rfind(u8'.');
    return dot == std::u8string_view::npos ? std::u8string_view{} : name.substr(dot);
}

// How a name differs from `wanted`, the input's name it comes close to.
Message difference_words(const NameDifference& d, std::u8string_view wanted) {
    using Kind = NameDifference::Kind;
    const Text text{display_name(d.text)};
    switch (d.kind) {
        case Kind::separate_voiced_marks:
            return msg::name_separate_voiced_marks();
        case Kind::full_width_brackets:
            return msg::name_full_width_brackets();
        case Kind::full_width_underscore:
            return msg::name_full_width_underscore();
        case Kind::full_width_other:
            return msg::name_full_width_other(FileName{text.text});
        case Kind::letter_case:
            return msg::name_letter_case();
        case Kind::copy_mark:
            return msg::name_copy_mark(FileName{text.text});
        case Kind::space_before_extension:
            return msg::name_space_before_extension();
        case Kind::extra_extension:
            return msg::name_extra_extension(text);
        case Kind::text_extension:
            return msg::name_text_extension();
        case Kind::unicode_text:
            return msg::name_unicode_text();
        case Kind::extension_slip:
            return msg::name_extension_slip(text, Text{display_name(extension_of(wanted))});
    }
    return msg::name_text_extension();
}

// The input's name that a near miss comes close to: its own, or the missing input's.
std::u8string_view wanted_name(const NearMiss& near, std::u8string_view missing) {
    return near.wanted.empty() ? missing : std::u8string_view(near.wanted);
}

// Each difference of a near miss (it has at least one) in its words, one after the other.
Message differences_words(const NearMiss& near, std::u8string_view missing) {
    const std::u8string_view wanted = wanted_name(near, missing);
    Message words = difference_words(near.differences.front(), wanted);
    for (std::size_t i = 1; i < near.differences.size(); ++i) {
        words = msg::name_difference_and(std::move(words),
                                         difference_words(near.differences[i], wanted));
    }
    return words;
}

bool is_unicode_text(const NearMiss& near) {
    return std::any_of(
        near.differences.begin(), near.differences.end(),
        [](const NameDifference& d) { return d.kind == NameDifference::Kind::unicode_text; });
}

// What a system error means to the user and what to do, reading a file or writing one; the
// system's text and number follow on the detail line.
enum class Access : std::uint8_t { read, write };
Message cause(platform::ErrorCode code, Access access) {
    if (code == 0) return msg::cause_unknown();
    const Detail detail{msg::system_error(SystemError{code})};
    using platform::CommonError;
    switch (platform::common_error(code)) {
        case CommonError::access:
        case CommonError::not_permitted:
            return access == Access::write ? msg::cause_folder_not_writable(detail)
                                           : msg::cause_not_readable(detail);
        case CommonError::busy:
        case CommonError::in_use:
            return msg::cause_in_use(detail);
        case CommonError::no_space:
        case CommonError::quota:
            return msg::cause_disk_full(detail);
        case CommonError::read_only_fs:
            return msg::cause_read_only_drive(detail);
        case CommonError::name_too_long:
            return msg::cause_path_too_long(detail);
        case CommonError::bad_name:
            return msg::cause_bad_name(detail);
        case CommonError::connection_lost:
            return msg::cause_connection_lost(detail);
        case CommonError::too_big:
            return msg::cause_too_big(detail);
        case CommonError::io:
            return msg::cause_disk_error(detail);
        case CommonError::no_memory:
            return msg::cause_no_memory(detail);
        case CommonError::no_entry:
        case CommonError::not_folder:
            return msg::cause_missing(detail);
        case CommonError::is_folder:
        case CommonError::too_many_links:
        case CommonError::too_many_files:
        case CommonError::exists:
        case CommonError::other:
            break;
    }
    return msg::cause_other(detail);
}

// A missing input, and the files whose names come close with how each differs.
Message missing_input(std::u8string_view name, const Lookup& lookup, const fs::path& folder) {
    const FileName file{display_name(name)};
    const std::vector<NearMiss>& near = lookup.near_misses;
    if (near.empty()) return msg::input_missing(file, shown_folder(folder));
    if (near.size() == 1) {
        const FileName found{display_path(near.front().name)};
        if (is_unicode_text(near.front()))
            return msg::input_saved_as_unicode_text(file, found, shown_folder(folder));
        const std::u8string_view wanted = wanted_name(near.front(), name);
        if (wanted != name) {
            return msg::input_near_miss_rename(file, found, differences_words(near.front(), name),
                                               FileName{display_name(wanted)},
                                               shown_folder(folder));
        }
        return msg::input_near_miss(file, found, differences_words(near.front(), name),
                                    shown_folder(folder));
    }
    MessageList items;
    for (const NearMiss& n : near) {
        items.push_back(
            msg::near_miss_item(FileName{display_path(n.name)}, differences_words(n, name)));
    }
    return msg::input_near_misses(file, std::move(items), shown_folder(folder));
}

}  // namespace

Message argument_problem(const ArgumentProblem& p, bool dropped) {
    using Kind = ArgumentProblem::Kind;
    switch (p.kind) {
        case Kind::unknown_option:
            return msg::unknown_option(Text{display_path(p.arguments.front())});
        case Kind::path_not_found:
            return msg::path_not_found(Path{display_path(p.arguments.front())});
        case Kind::zip_file: {
            const FileName zip{display_path(p.arguments.front().filename())};
            return dropped ? msg::zip_file_dropped(zip) : msg::zip_file_given(zip);
        }
        case Kind::several_folders: {
            const Path first{display_path(p.arguments.front())};
            const Path other{display_path(p.arguments.back())};
            return dropped ? msg::several_folders_dropped(first, other)
                           : msg::several_folders(first, other);
        }
    }
    return msg::usage_hint();
}

Message format_problem(const formats::FormatError& error, std::u8string_view name, FileKind kind,
                       std::optional<FileKind> looks_like) {
    const FileName file{display_name(name)};
    if (looks_like) {
        return msg::file_of_another_kind(file, kind_words(kind), kind_words(*looks_like),
                                         format_detail(error));
    }
    switch (error.fault()) {
        case FormatFault::end_of_data:
            if (error.offset() == 0 && error.bytes_left() == 0) return msg::file_empty(file);
            return msg::file_cut_short(file, kind_words(kind), format_detail(error));
        case FormatFault::count_too_large:
        case FormatFault::text_count_too_large:
        case FormatFault::slot_text_too_long:
            return msg::file_damaged(file, kind_words(kind), format_detail(error));
        case FormatFault::bytes_after_stage:
            return msg::bytes_after_stage(file, error.bytes_left(), format_detail(error));
    }
    return msg::file_damaged(file, kind_words(kind), format_detail(error));
}

namespace {

// The folder's whole path, without a trailing separator; as given when it has none.
fs::path whole_folder(const fs::path& folder) {
    std::error_code ec;
    fs::path whole = folder.empty() ? fs::current_path(ec) : fs::absolute(folder, ec);
    if (ec) return folder.empty() ? fs::path(".") : folder;
    whole = whole.lexically_normal();
    if (!whole.has_filename() && whole.has_relative_path()) whole = whole.parent_path();
    return whole;
}

}  // namespace

Path shown_folder(const fs::path& folder) { return Path{display_path(whole_folder(folder))}; }

FileName folder_name(const fs::path& folder) {
    const fs::path whole = whole_folder(folder);
    return FileName{display_path(whole.has_filename() ? whole.filename() : whole)};
}

Message input_problem(const platform::FileFault& fault, std::u8string_view name,
                      const Lookup& lookup, const fs::path& folder) {
    using Kind = platform::FileFault::Kind;
    const FileName file{display_name(name)};
    switch (fault.kind) {
        case Kind::none:  // no problem: only a fault is worded
            break;
        case Kind::missing:
            return missing_input(name, lookup, folder);
        case Kind::folder:
            return msg::input_is_folder(file);
        case Kind::not_a_file:
            return msg::input_not_a_file(file);
        case Kind::in_use:
            return msg::input_in_use(file);
        case Kind::cannot_open:
            return msg::input_cannot_open(file, cause(fault.code, Access::read));
        case Kind::cannot_read:
            return msg::input_cannot_read(file, cause(fault.code, Access::read));
        case Kind::too_large:
            return msg::table_too_large(file, (fault.size + (1 << 20) - 1) >> 20);
    }
    return msg::file_name(file);
}

namespace {

// What is wrong with a cell that must hold a whole number.
Message number_problem(const table::TableProblem& p) {
    if (p.fault == TableFault::decimal_number) return msg::table_decimal_number(shown_cell(p.cell));
    if (p.fault == TableFault::number_out_of_range)
        return msg::table_number_out_of_range(shown_cell(p.cell));
    if (p.fault == TableFault::currency_sign) {
        return msg::table_formatted_number(
            shown_currency_cell(p),
            msg::format_currency(Text{text::cp932::to_utf8(std::u32string(1, p.character))}));
    }
    if (p.fault == TableFault::percent_sign)
        return msg::table_formatted_number(shown_cell(p.cell), msg::format_percent());
    if (p.fault == TableFault::exponent)
        return msg::table_formatted_number(shown_cell(p.cell), msg::format_exponent());
    return msg::table_not_a_number(shown_cell(p.cell));
}

// What is wrong at a cell or a row of the table; none for the faults of the whole file.
std::optional<Message> place_problem(const table::TableProblem& p) {
    switch (p.fault) {
        case TableFault::not_code_page_932:
            return missing_character(p.character);
        case TableFault::line_break_in_cell:
            return msg::table_line_break_in_cell();
        case TableFault::quote_not_closed:
            return msg::table_quote_not_closed();
        case TableFault::text_after_quote:
            return msg::table_text_after_quote();
        case TableFault::header_is_a_row:
            return msg::table_header_is_a_row();
        case TableFault::world_empty:
            return msg::table_world_empty();
        case TableFault::world_only:
            return msg::table_world_only();
        case TableFault::too_many_cells:
            return msg::table_too_many_cells(shown_cell(p.cell));
        case TableFault::not_a_number:
        case TableFault::decimal_number:
        case TableFault::currency_sign:
        case TableFault::percent_sign:
        case TableFault::exponent:
        case TableFault::number_out_of_range:
            return number_problem(p);
        case TableFault::world_out_of_range:
            return msg::table_world_out_of_range(shown_cell(p.cell));
        case TableFault::name_too_long:
            return msg::table_name_too_long(p.value);
        case TableFault::name_not_shift_jis:
            return msg::table_name_not_shift_jis(p.value);
        case TableFault::name_has_zero_byte:
            return msg::table_name_has_zero_byte();
        case TableFault::row_sum_out_of_range:
            return msg::table_row_sum_out_of_range(p.value);
        case TableFault::formula_not_calculated:
            return msg::table_formula_not_calculated();
        case TableFault::total_row:
            return msg::table_total_row();
        case TableFault::too_large:
        case TableFault::utf16:
        case TableFault::bad_utf8:
        case TableFault::tab_separated:
        case TableFault::world_sum_out_of_range:
        case TableFault::grand_total_out_of_range:
        case TableFault::too_many_problems:
        case TableFault::column_inserted:
        case TableFault::column_deleted:
        case TableFault::row_shifted:
        case TableFault::compound_file:
        case TableFault::workbook_encrypted:
        case TableFault::not_a_workbook:
        case TableFault::workbook_damaged:
        case TableFault::not_a_worksheet:
        case TableFault::sheet_too_large:  // of the whole table: whole_table_problem()
            break;
    }
    return std::nullopt;
}

// The faults of the table as a whole, or of its shape (a column shifted), in the file `file`.
Message whole_table_problem(const table::TableProblem& p, std::u8string_view name,
                            const FileName& file) {
    switch (p.fault) {
        case TableFault::too_large:
            return msg::table_too_large(file, (p.value + (1 << 20) - 1) >> 20);
        case TableFault::utf16:
            return msg::table_utf16(file);
        case TableFault::bad_utf8:
            return msg::table_bad_utf8(file, p.line);
        case TableFault::tab_separated:
            return msg::table_tab_separated(file);
        case TableFault::world_sum_out_of_range:
            return msg::table_world_sum_out_of_range(file, p.world, p.value);
        case TableFault::grand_total_out_of_range:
            return msg::table_grand_total_out_of_range(file, p.value);
        case TableFault::too_many_problems:
            return msg::table_too_many_problems(file);
        case TableFault::column_inserted:
            return msg::table_column_inserted(file, p.line, column_letters(p.column));
        case TableFault::column_deleted:
            return msg::table_column_deleted(file, p.line, column_letters(p.column));
        case TableFault::row_shifted:
            return msg::table_row(file, p.line, msg::table_row_shifted(column_letters(p.column)));
        case TableFault::compound_file:
            return name.ends_with(u8".xls") ? msg::table_xls(file) : msg::table_compound_file(file);
        case TableFault::workbook_encrypted:
            return msg::table_workbook_encrypted(file);
        case TableFault::not_a_workbook:
            return msg::table_not_a_workbook(file);
        case TableFault::workbook_damaged:
            return msg::table_workbook_damaged(file, workbook_detail(p));
        case TableFault::not_a_worksheet:
            return msg::table_not_a_worksheet(file, CellText{p.cell});
        case TableFault::sheet_too_large:
            return msg::table_sheet_too_large(file);
        case TableFault::not_code_page_932:  // at a place: place_problem()
        case TableFault::line_break_in_cell:
        case TableFault::quote_not_closed:
        case TableFault::text_after_quote:
        case TableFault::header_is_a_row:
        case TableFault::world_empty:
        case TableFault::world_only:
        case TableFault::too_many_cells:
        case TableFault::not_a_number:
        case TableFault::decimal_number:
        case TableFault::currency_sign:
        case TableFault::percent_sign:
        case TableFault::exponent:
        case TableFault::number_out_of_range:
        case TableFault::world_out_of_range:
        case TableFault::name_too_long:
        case TableFault::name_not_shift_jis:
        case TableFault::name_has_zero_byte:
        case TableFault::row_sum_out_of_range:
        case TableFault::formula_not_calculated:
        case TableFault::total_row:
            break;
    }
    return msg::file_name(file);
}

}  // namespace

Message table_problem(const table::TableProblem& p, std::u8string_view name) {
    const FileName file{display_name(name)};
    if (std::optional<Message> what = place_problem(p))
        return at_table_place(p, file, std::move(*what));
    return whole_table_problem(p, name, file);
}

namespace {

Message subject_words(const generator::Subject& s) {
    using Kind = generator::Subject::Kind;
    switch (s.kind) {
        case Kind::template_character:
            return msg::subject_template_character();
        case Kind::progress_character:
            return msg::subject_progress_character();
        case Kind::flow:
            return msg::subject_flow(s.flow);
        case Kind::progress_flow:
            return msg::subject_progress_flow(s.flow);
        case Kind::template_flow:
            return msg::subject_template_flow();
    }
    return msg::subject_template_character();
}

// Worlds in order, a run of three or more as its first and last: "3, 6 to 10".
MessageList world_list(const std::vector<std::size_t>& worlds) {
    MessageList list;
    for (std::size_t i = 0; i < worlds.size(); ++i) {
        std::size_t last = i;
        while (last + 1 < worlds.size() && worlds[last + 1] == worlds[last] + 1) ++last;
        if (last >= i + 2) {
            list.push_back(msg::world_span(worlds[i], worlds[last]));
            i = last;
        } else {
            list.push_back(msg::world_one(worlds[i]));
        }
    }
    return list;
}

}  // namespace

Message shape_problem(const generator::ShapeProblem& p) {
    using Kind = generator::ShapeProblem::Kind;
    const FileName file{display_name(named_input(p.input).name)};
    switch (p.kind) {
        case Kind::palette_too_small: {
            MessageList worlds;
            for (std::size_t w = 0; w < table::world_count; ++w) {
                const std::size_t rows = p.world_rows[w];
                worlds.push_back(
                    msg::palette_world_slots(w + 1, rows, generator::world_slots(rows)));
            }
            return msg::palette_too_small(file, p.needed - p.actual,
                                          Detail{msg::palette_slots_needed(p.needed, p.actual)},
                                          Lines{std::move(worlds)});
        }
        case Kind::too_few_flows:
            return msg::too_few_flows(file, subject_words(p.subject), p.actual, p.needed);
        case Kind::too_few_commands:
            return msg::too_few_commands(file, subject_words(p.subject), p.actual, p.needed);
        case Kind::too_few_conditions:
            return msg::too_few_conditions(file, subject_words(p.subject), p.actual, p.needed);
        case Kind::wrong_command:
            if (p.other) {
                return msg::wrong_command_two(file, subject_words(p.subject), p.command, p.number,
                                              p.wanted, *p.other);
            }
            return msg::wrong_command(file, subject_words(p.subject), p.command, p.number,
                                      p.wanted);
        case Kind::world_without_rows:
            return msg::table_world_without_rows(file, p.world);
    }
    return msg::file_name(file);
}

std::vector<Message> shape_problems(const std::vector<generator::ShapeProblem>& problems,
                                    std::u8string_view table_name) {
    using Kind = generator::ShapeProblem::Kind;
    std::vector<std::size_t> empty_worlds;
    for (const generator::ShapeProblem& p : problems) {
        if (p.kind == Kind::world_without_rows) empty_worlds.push_back(p.world);
    }
    const FileName table{display_name(table_name)};
    std::vector<Message> messages;
    bool worlds_said = false;
    for (const generator::ShapeProblem& p : problems) {
        if (p.kind != Kind::world_without_rows) {
            messages.push_back(shape_problem(p));
        } else if (empty_worlds.size() == 1) {
            messages.push_back(msg::table_world_without_rows(table, p.world));
        } else if (!worlds_said) {
            worlds_said = true;
            messages.push_back(msg::table_worlds_without_rows(table, world_list(empty_worlds)));
        }
    }
    return messages;
}

Message output_problem(const OutputFault& fault, const fs::path& folder) {
    using Kind = OutputFault::Kind;
    const FileName output{display_name(output_file)};
    const FileName backup{display_name(backup_file)};
    const FileName file = fault.file == OutputFault::Which::output ? output : backup;
    const auto reading = [&] { return cause(fault.code, Access::read); };
    const auto writing = [&] { return cause(fault.code, Access::write); };
    Message problem = [&] {
        switch (fault.kind) {
            case Kind::is_folder:
                return msg::output_is_folder(file);
            case Kind::is_link:
                return msg::output_is_link(file);
            case Kind::not_a_file:
                return msg::output_not_a_file(file);
            case Kind::same_as_input:
                return msg::output_same_as_input(file, FileName{display_name(fault.input)});
            case Kind::cannot_read:
                return msg::input_cannot_read(file, reading());
            case Kind::cannot_create:
            case Kind::cannot_write:
                return msg::output_cannot_write(file, writing());
            case Kind::cannot_replace:
                return msg::output_cannot_replace(file, writing());
            case Kind::read_only:
                return msg::output_read_only(file);
            case Kind::in_use:
                return msg::output_in_use(file);
            case Kind::backup_cannot_keep:
                return msg::backup_cannot_keep(file, writing());
            case Kind::cannot_keep_copy:
                return msg::output_cannot_keep_copy(file, FileName{display_name(kept_folder)},
                                                    writing());
            case Kind::lock_timed_out:
                return msg::lock_timed_out(shown_folder(folder));
            case Kind::lock_unavailable:
                return msg::lock_unavailable(shown_folder(folder), writing());
            case Kind::changed:
                return msg::input_changed(file);
        }
        return msg::file_name(file);
    }();
    if (!fault.backup_replaced) return problem;
    return msg::output_not_replaced(problem, output, backup);
}

Message identical_inputs_warning(std::u8string_view first, std::u8string_view second) {
    return msg::warning_identical_inputs(FileName{display_name(first)},
                                         FileName{display_name(second)});
}

Message folder_problem(const fs::path& folder, platform::ErrorCode error) {
    return msg::folder_cannot_open(shown_folder(folder), cause(error, Access::read));
}

}  // namespace program
