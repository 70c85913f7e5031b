// The guides answer every message a user can meet, by the words the screen shows: each problem
// and warning of the catalogue is quoted in the troubleshooting section of the Japanese guide
// (README.ja.md, 困ったとき) and of the English one (README.md, "When something goes wrong"); each
// line that tells what a run did is quoted in its guide's user part. Every entry of the catalogue
// is classified below, so that a new one fails this test until it is, and then until its guide
// answers it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "program/messages.hpp"

using namespace program;

namespace {

// What an entry is to the user, and so where its guide must quote it.
enum class Role {
    problem,  // a problem or a warning, or what a cell's place shows: in the troubleshooting
    report,   // a line of what a run did or would do, or of the window: in the user guide
    part,     // a part of other messages (words, lists, places, the system's own texts), or a
              // text that is its own guide (the help, the version): quoted nowhere
};

// Every entry of program/messages.def, by its name.
const std::map<std::string_view, Role> roles = {
    {"usage", Role::part},
    {"version", Role::part},
    {"pause", Role::report},
    {"unknown_option", Role::problem},
    {"path_not_found", Role::problem},
    {"several_folders", Role::problem},
    {"several_folders_dropped", Role::problem},
    {"zip_file_given", Role::problem},
    {"zip_file_dropped", Role::problem},
    {"usage_hint", Role::report},
    {"usage_hint_window", Role::report},
    {"file_name", Role::part},
    {"internal_error", Role::problem},
    {"out_of_memory", Role::problem},
    {"problem_line", Role::part},
    {"input_missing", Role::problem},
    {"input_missing_here", Role::problem},
    {"first_run", Role::problem},
    {"first_run_from_zip", Role::problem},
    {"first_run_folder", Role::part},
    {"first_run_all", Role::problem},
    {"first_run_folder_inside", Role::problem},
    {"first_run_folder_inside_given", Role::problem},
    {"first_run_missing_files", Role::part},
    {"list_item", Role::part},
    {"first_run_near_miss", Role::part},
    {"first_run_try_sample", Role::part},
    {"first_run_own_folder", Role::part},
    {"first_run_try_examples", Role::part},
    {"input_near_miss", Role::problem},
    {"input_near_misses", Role::problem},
    {"input_saved_as_unicode_text", Role::problem},
    {"near_miss_item", Role::part},
    {"name_difference_and", Role::part},
    {"name_separate_voiced_marks", Role::part},
    {"name_full_width_brackets", Role::part},
    {"name_full_width_underscore", Role::part},
    {"name_full_width_other", Role::part},
    {"name_letter_case", Role::part},
    {"name_copy_mark", Role::part},
    {"name_space_before_extension", Role::part},
    {"name_extra_extension", Role::part},
    {"name_text_extension", Role::part},
    {"name_unicode_text", Role::part},
    {"input_is_folder", Role::problem},
    {"input_not_a_file", Role::problem},
    {"input_cannot_open", Role::problem},
    {"input_in_use", Role::problem},
    {"input_cannot_read", Role::problem},
    {"input_changed", Role::problem},
    {"table_too_large", Role::problem},
    {"file_cut_short", Role::problem},
    {"file_empty", Role::problem},
    {"file_damaged", Role::problem},
    {"file_of_another_kind", Role::problem},
    {"bytes_after_stage", Role::problem},
    {"place_in_file", Role::part},
    {"place_at_offset", Role::part},
    {"place_end_of_stage", Role::part},
    {"detail_line", Role::part},
    {"detail_end_of_data", Role::part},
    {"detail_count", Role::part},
    {"detail_text_count", Role::part},
    {"detail_slot_text", Role::part},
    {"item_byte", Role::part},
    {"item_int16", Role::part},
    {"item_int32", Role::part},
    {"item_block", Role::part},
    {"item_text", Role::part},
    {"step", Role::part},
    {"list_palette_record_a", Role::part},
    {"list_palette_character", Role::part},
    {"list_palette_item", Role::part},
    {"list_numbered_record_a", Role::part},
    {"list_numbered_character", Role::part},
    {"list_numbered_item", Role::part},
    {"list_record_b", Role::part},
    {"list_slot", Role::part},
    {"list_flow", Role::part},
    {"list_condition", Role::part},
    {"list_aux_condition", Role::part},
    {"list_command", Role::part},
    {"list_effect", Role::part},
    {"kind_stage", Role::part},
    {"kind_character", Role::part},
    {"kind_flow", Role::part},
    {"kind_table", Role::part},
    {"table_cell", Role::part},
    {"table_cell_beyond", Role::part},
    {"table_row", Role::part},
    {"column_world", Role::part},
    {"column_name", Role::part},
    {"column_number", Role::part},
    {"column_value", Role::part},
    {"table_not_a_number", Role::problem},
    {"table_decimal_number", Role::problem},
    {"table_formatted_number", Role::problem},
    {"format_currency", Role::part},
    {"format_percent", Role::part},
    {"format_exponent", Role::part},
    {"table_number_out_of_range", Role::problem},
    {"table_world_out_of_range", Role::problem},
    {"table_name_too_long", Role::problem},
    {"table_name_not_shift_jis", Role::problem},
    {"table_name_has_zero_byte", Role::problem},
    {"table_not_code_page_932", Role::problem},
    {"character_drawn", Role::part},
    {"character_emoji", Role::part},
    {"character_undrawn", Role::part},
    {"table_line_break_in_cell", Role::problem},
    {"table_quote_not_closed", Role::problem},
    {"table_text_after_quote", Role::problem},
    {"table_header_is_a_row", Role::problem},
    {"table_world_empty", Role::problem},
    {"table_world_only", Role::problem},
    {"table_too_many_cells", Role::problem},
    {"table_row_sum_out_of_range", Role::problem},
    {"table_world_sum_out_of_range", Role::problem},
    {"table_grand_total_out_of_range", Role::problem},
    {"table_too_many_problems", Role::problem},
    {"table_utf16", Role::problem},
    {"table_tab_separated", Role::problem},
    {"table_bad_utf8", Role::problem},
    {"table_world_without_rows", Role::problem},
    {"palette_too_small", Role::problem},
    {"palette_slots_needed", Role::part},
    {"palette_world_slots", Role::part},
    {"too_few_flows", Role::problem},
    {"too_few_commands", Role::problem},
    {"too_few_conditions", Role::problem},
    {"wrong_command", Role::problem},
    {"wrong_command_two", Role::problem},
    {"subject_template_character", Role::part},
    {"subject_progress_character", Role::part},
    {"subject_flow", Role::part},
    {"subject_progress_flow", Role::part},
    {"subject_template_flow", Role::part},
    {"output_is_folder", Role::problem},
    {"output_cannot_write", Role::problem},
    {"output_cannot_replace", Role::problem},
    {"output_read_only", Role::problem},
    {"output_in_use", Role::problem},
    {"backup_cannot_keep", Role::problem},
    {"output_is_link", Role::problem},
    {"output_not_a_file", Role::problem},
    {"output_same_as_input", Role::problem},
    {"output_not_replaced", Role::problem},
    {"output_cannot_keep_copy", Role::problem},
    {"lock_unavailable", Role::problem},
    {"lock_timed_out", Role::problem},
    {"waiting_for_other_run", Role::problem},
    {"folder_cannot_open", Role::problem},
    {"cause_folder_not_writable", Role::problem},
    {"cause_not_readable", Role::problem},
    {"cause_in_use", Role::problem},
    {"cause_disk_full", Role::problem},
    {"cause_read_only_drive", Role::problem},
    {"cause_path_too_long", Role::problem},
    {"cause_bad_name", Role::problem},
    {"cause_connection_lost", Role::problem},
    {"cause_too_big", Role::problem},
    {"cause_disk_error", Role::problem},
    {"cause_no_memory", Role::problem},
    {"cause_missing", Role::problem},
    {"cause_other", Role::problem},
    {"cause_unknown", Role::problem},
    {"system_error", Role::part},
    {"warning_uncovered_commands", Role::problem},
    {"warning_uncovered_effects", Role::problem},
    {"warning_uncovered_both", Role::problem},
    {"warning_identical_inputs", Role::problem},
    {"summary_written", Role::report},
    {"summary_unchanged", Role::report},
    {"summary_contents", Role::report},
    {"summary_backup", Role::report},
    {"summary_failed", Role::report},
    {"summary_failed_kept", Role::report},
    {"summary_failed_backup", Role::report},
    {"kept_edited_output", Role::problem},
    {"kept_edited_backup", Role::problem},
    {"kept_saved_during_run", Role::problem},
    {"kept_left_by_a_run", Role::problem},
    {"check_kept_edited_output", Role::problem},
    {"check_kept_edited_backup", Role::problem},
    {"change_added", Role::report},
    {"change_removed", Role::report},
    {"change_renamed", Role::report},
    {"change_renumbered", Role::report},
    {"change_renamed_moved", Role::report},
    {"change_renamed_reordered", Role::report},
    {"change_renumbered_moved", Role::report},
    {"change_renumbered_reordered", Role::report},
    {"change_values", Role::report},
    {"change_moved", Role::report},
    {"change_reordered", Role::report},
    {"change_slots_moved", Role::report},
    {"change_slots_rose", Role::report},
    {"change_slots_fell", Role::report},
    {"changes_more", Role::report},
    {"changes_elsewhere", Role::report},
    {"check_changes_elsewhere", Role::report},
    {"changes_cannot_compare", Role::report},
    {"changes_beyond_bounds", Role::report},
    {"changes_none", Role::report},
    {"check_written", Role::report},
    {"check_unchanged", Role::report},
    {"check_backup", Role::report},
    {"check_only", Role::report},
    {"error_no_entry", Role::part},
    {"error_access", Role::part},
    {"error_not_permitted", Role::part},
    {"error_read_only_fs", Role::part},
    {"error_no_space", Role::part},
    {"error_quota", Role::part},
    {"error_io", Role::part},
    {"error_is_folder", Role::part},
    {"error_not_folder", Role::part},
    {"error_name_too_long", Role::part},
    {"error_too_many_links", Role::part},
    {"error_too_many_files", Role::part},
    {"error_busy", Role::part},
    {"error_in_use", Role::part},
    {"error_exists", Role::part},
    {"error_no_memory", Role::part},
    {"error_too_big", Role::part},
    {"error_bad_name", Role::part},
    {"error_connection_lost", Role::part},
    {"error_other", Role::part},
    {"input_near_miss_rename", Role::problem},
    {"name_extension_slip", Role::part},
    {"table_worlds_without_rows", Role::problem},
    {"world_span", Role::part},
    {"world_one", Role::part},
    {"table_formula_not_calculated", Role::problem},
    {"table_column_inserted", Role::problem},
    {"table_column_deleted", Role::problem},
    {"table_row_shifted", Role::problem},
    {"table_total_row", Role::problem},
    {"table_compound_file", Role::problem},
    {"table_xls", Role::problem},
    {"table_workbook_encrypted", Role::problem},
    {"table_not_a_workbook", Role::problem},
    {"table_workbook_damaged", Role::problem},
    {"table_not_a_worksheet", Role::problem},
    {"table_sheet_too_large", Role::problem},
    {"tables_differ", Role::problem},
    {"note_workbook_under_csv_name", Role::problem},
    {"note_table_open", Role::problem},
    {"summary_table_sheet", Role::report},
    {"kind_xlsx", Role::part},
    {"kind_ods", Role::part},
    {"workbook_place", Role::part},
    {"workbook_part_place", Role::part},
    {"detail_zip_damaged", Role::part},
    {"detail_zip64", Role::part},
    {"detail_compression_method", Role::part},
    {"detail_inflate_failed", Role::part},
    {"detail_size_mismatch", Role::part},
    {"detail_crc_mismatch", Role::part},
    {"detail_part_missing", Role::part},
    {"detail_external_part", Role::part},
    {"detail_xml_malformed", Role::part},
    {"detail_xml_doctype", Role::part},
    {"detail_xml_not_utf8", Role::part},
    {"detail_cell_reference", Role::part},
    {"detail_cell_value", Role::part},
    {"list_separator", Role::part},
    {"step_separator", Role::part},
};

// Entries that word one problem for a drag and drop and for a console: each pair shares its answer,
// found by the words the two have in common.
const std::map<std::string_view, std::string_view> same_problem = {
    {"zip_file_dropped", "zip_file_given"},
    {"first_run_folder_inside_given", "first_run_folder_inside"},
};

// For each value of an entry, whether it adds lines after the sentences (Lines, Detail) rather
// than standing in them.
template <class Kinds>
struct ValueLines;
template <class... Kinds>
struct ValueLines<void(Kinds...)> {
    static std::vector<bool> get() {
        return {(std::is_same_v<Kinds, Lines> || std::is_same_v<Kinds, Detail>)...};
    }
};

struct Named {
    std::string_view name;
    std::vector<bool> adds_lines;
};
const Named names[] = {
#define MESSAGE(name, kinds, japanese, english) {#name, ValueLines<void kinds>::get()},
#include "program/messages.def"
#undef MESSAGE
};

// Text as the guide reads once its Markdown is gone: no code marks, no backslash before
// punctuation, every run of spaces and line ends one space.
std::string plain(std::string_view markdown) {
    std::string out;
    for (std::size_t i = 0; i < markdown.size(); ++i) {
        const char c = markdown[i];
        if (c == '`') continue;
        if (c == '\\' && i + 1 < markdown.size() && std::ispunct(markdown[i + 1] & 0x7F)) continue;
        const bool space = c == ' ' || c == '\n' || c == '\r';
        if (space && (out.empty() || out.back() == ' ')) continue;
        out += space ? ' ' : c;
    }
    return out;
}

std::string read_text(const std::string& name) {
    std::ifstream in(std::string(PALETTE_GEN_SOURCE_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Guide {
    std::string file;
    std::string troubleshooting;  // the section that answers the problems, as plain text
    std::string user_guide;       // what the package's guide holds, as plain text
};

// The guide in `file`: its user part ends at the marker, its section of problems at the next
// section after `heading`.
Guide guide(const std::string& file, std::string_view heading) {
    const std::string text = read_text(file);
    const std::size_t end = text.find("<!-- end of the user guide -->");
    const std::size_t at = text.find("\n## " + std::string(heading));
    const std::size_t next = at == std::string::npos ? at : text.find("\n## ", at + 1);
    EXPECT_NE(end, std::string::npos) << file;
    EXPECT_NE(at, std::string::npos) << file << ": no section " << heading;
    if (end == std::string::npos || at == std::string::npos) return {file, {}, {}};
    return {file, plain(text.substr(at, std::min(next, end) - at)), plain(text.substr(0, end))};
}

// A text to find: literal pieces, each value of the entry a gap between two of them that the
// guide fills with "…" or with an example.
using Needle = std::vector<std::string>;

// Whether `needle`'s pieces stand in `text` in order, from `at`, each gap of 1 to 160 bytes.
bool found_from(std::string_view text, const Needle& needle, std::size_t piece, std::size_t at) {
    if (piece == needle.size()) return true;
    constexpr std::size_t widest_gap = 160;
    for (std::size_t from = at + 1; from <= at + widest_gap && from < text.size(); ++from) {
        if (text.substr(from).starts_with(needle[piece]) &&
            found_from(text, needle, piece + 1, from + needle[piece].size()))
            return true;
    }
    return false;
}
bool found(std::string_view text, const Needle& needle) {
    const std::string& first = needle.front();
    for (std::size_t at = text.find(first); at != std::string::npos; at = text.find(first, at + 1))
        if (found_from(text, needle, 1, at + first.size())) return true;
    return false;
}

// The entry's text up to each end of a sentence, as needles, shortest first: the values that add
// lines end it; in Japanese a sentence ends after 「。」, in English after ". " or before "; ",
// outside brackets. A value at the start or the end is left out: the guide's text around it
// reads the same whatever it holds.
std::vector<Needle> sentence_prefixes(std::string_view text, const std::vector<bool>& adds_lines,
                                      Language language) {
    std::vector<Needle> prefixes;
    Needle current{""};
    int depth = 0;
    const auto close = [&] {
        Needle n = current;
        if (n.back().empty()) n.pop_back();
        if (!n.empty() && n.front().empty()) n.erase(n.begin());
        if (!n.empty() && (prefixes.empty() || prefixes.back() != n)) prefixes.push_back(n);
    };
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '{') {
            const std::size_t end = text.find('}', i);
            const std::size_t value = std::stoul(std::string(text.substr(i + 1, end - i - 1)));
            i = end + 1;
            if (adds_lines[value - 1]) break;
            if (!current.back().empty()) current.emplace_back();
            continue;
        }
        const std::string_view rest = text.substr(i);
        for (const std::string_view open : {"（", "「", "("}) depth += rest.starts_with(open);
        for (const std::string_view shut : {"）", "」", ")"}) depth -= rest.starts_with(shut);
        if (depth == 0 && language == Language::english && rest.starts_with("; ")) close();
        const std::size_t length = rest.starts_with("。") ? 3 : 1;
        current.back() += rest.substr(0, length);
        i += length;
        if (depth != 0) continue;
        if (language == Language::japanese ? rest.starts_with("。")
                                           : rest.starts_with(". ") || rest == ".")
            close();
    }
    close();
    return prefixes;
}

std::string shown(const Needle& needle) {
    std::string out;
    for (const std::string& piece : needle) out += (out.empty() ? "" : "…") + piece;
    return out;
}

struct Answer {
    std::string_view name;
    Role role;
    Needle needle;
};

// What each entry that needs an answer must be found by in the guide of `language`: its shortest
// sentence prefix that no other such entry shares, or its whole text.
std::vector<Answer> answers(Language language) {
    const auto entries = catalogue();
    std::vector<std::vector<Needle>> prefixes(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto role = roles.find(names[i].name);
        if (role == roles.end() || role->second == Role::part) continue;
        prefixes[i] = sentence_prefixes(
            language == Language::japanese ? entries[i].japanese : entries[i].english,
            names[i].adds_lines, language);
    }
    std::vector<Answer> out;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (prefixes[i].empty()) continue;
        const auto pair = [&](std::size_t j) {
            const auto of = [](std::string_view name) {
                const auto other = same_problem.find(name);
                return other == same_problem.end() ? name : other->second;
            };
            return of(names[i].name) == of(names[j].name);
        };
        const auto shared = [&](const Needle& n) {
            for (std::size_t j = 0; j < entries.size(); ++j) {
                if (j != i && !pair(j) && std::ranges::find(prefixes[j], n) != prefixes[j].end())
                    return true;
            }
            return false;
        };
        const auto own = std::ranges::find_if_not(prefixes[i], shared);
        out.push_back({names[i].name, roles.at(names[i].name),
                       own == prefixes[i].end() ? prefixes[i].back() : *own});
    }
    return out;
}

}  // namespace

TEST(Guides, EveryEntryOfTheCatalogueIsClassified) {
    ASSERT_EQ(std::size(names), catalogue().size());
    for (const auto& [variant, problem] : same_problem) {
        EXPECT_EQ(roles.at(variant), Role::problem) << variant;
        EXPECT_EQ(roles.at(problem), Role::problem) << problem;
    }
    for (const Named& n : names) {
        EXPECT_TRUE(roles.contains(n.name))
            << n.name
            << " is new: classify it in tests/guides_test.cpp (a problem, a report or a "
               "part), and answer it in the guides";
    }
    // Not a structured binding: clang 14 does not let a lambda capture one.
    for (const auto& entry : roles) {
        const std::string_view name = entry.first;
        EXPECT_TRUE(std::ranges::any_of(names, [&](const Named& n) { return n.name == name; }))
            << name << " is no entry of the catalogue any more";
    }
}

TEST(Guides, EachProblemIsAnsweredByItsWordsInBothGuides) {
    const Guide guides[] = {guide("README.ja.md", "困ったとき"),
                            guide("README.md", "When something goes wrong")};
    for (const Language language : {Language::japanese, Language::english}) {
        const Guide& g = guides[language == Language::japanese ? 0 : 1];
        for (const Answer& a : answers(language)) {
            const bool problem = a.role == Role::problem;
            EXPECT_TRUE(found(problem ? g.troubleshooting : g.user_guide, a.needle))
                << a.name << ": " << g.file << (problem ? " (its section of problems)" : "")
                << " does not quote the words the screen shows: " << shown(a.needle);
        }
    }
}

// The search itself: what the guide must quote, gaps for the values, the first sentence when it
// is the entry's own.
TEST(Guides, TheWordsToFindAreTheFirstSentenceOfItsOwn) {
    const auto needle_of = [](std::string_view name, Language language) {
        for (const Answer& a : answers(language))
            if (a.name == name) return a.needle;
        return Needle{};
    };
    EXPECT_EQ(needle_of("input_missing", Language::japanese),
              (Needle{" が見つかりません（探したフォルダー：", "）。"}));
    EXPECT_EQ(needle_of("input_missing", Language::english),
              (Needle{" is missing (looked for in ", ")"}));
    // Shares its first sentence with the missing file: found by its second.
    EXPECT_EQ(shown(needle_of("input_near_misses", Language::japanese)),
              " が見つかりません。似た名前のファイルがあります：…。");
    EXPECT_EQ(shown(needle_of("input_in_use", Language::english)),
              " is open in another program (a spreadsheet program, for example)");
    EXPECT_TRUE(found("「… が見つかりません（探したフォルダー：…）。」",
                      needle_of("input_missing", Language::japanese)));
    EXPECT_TRUE(found("「デフォルト.cha が見つかりません（探したフォルダー：C:\\ゲーム）。」",
                      needle_of("input_missing", Language::japanese)));
    EXPECT_FALSE(found("「… が見つかりません。」", needle_of("input_missing", Language::japanese)));
    EXPECT_FALSE(found("「 が見つかりません（探したフォルダー：）。」",
                       needle_of("input_missing", Language::japanese)));
}
