/*
 * Builds each text by appending fixed byte fragments and decimal numbers to the caller's string.
 * The row, o-counter and spacer texts spend five line breaks on each row, as a rule does with the
 * breaks after it, so texts composed separately stay level with each other. A change to the breaks
 * of one has to be made in the others too. A trail byte that is also a hex digit, such as \x41
 * after \x83, is itself escaped, because a hex escape takes in every hex digit that follows it.
 */
#include "generator/counter_texts.hpp"

#include <string_view>

#include "generator/counter_numbers.hpp"
#include "generator/template_shapes.hpp"

namespace generator {
namespace {

// Shift-JIS fragments, written as escapes so that the source file's encoding cannot change them.
// s総合計：#C320_3z. /
constexpr std::string_view grand_total_opening =
    "s\x91\x8D\x8D\x87\x8Cv\x81\x46#C320_3z. / ";  // 21 bytes
// 　　無傷クリア数：#C970_3z.
constexpr std::string_view grand_total_closing =
    "\x81@\x81@\x96\xB3\x8F\x9D\x83N\x83\x8A\x83\x41\x90\x94\x81\x46#C970_3z.";  // 27 bytes
// \r\n\r\n
constexpr std::string_view two_breaks = "\r\n\r\n";  // 4 bytes
// 　　　　　被ダメ回数:#C
constexpr std::string_view damage_label =
    "\x81@\x81@\x81@\x81@\x81@\x94\xED\x83_\x83\x81\x89\xF1\x90\x94:#C";  // 23 bytes
// _2z.回　　g：#C
constexpr std::string_view damage_suffix = "_2z.\x89\xF1\x81@\x81@g\x81\x46#C";  // 15 bytes
// _4z.秒\r\n\r\n\r\n
constexpr std::string_view time_suffix = "_4z.\x95\x62\r\n\r\n\r\n";  // 12 bytes
// o:#C
constexpr std::string_view o_label = "o:#C";  // 4 bytes
// \r\n\r\n\r\n
constexpr std::string_view three_breaks = "\r\n\r\n\r\n";  // 6 bytes
// 　　　　　　　　　　　　　　　　　　.
constexpr std::string_view spacer_line =
    "\x81@\x81@\x81@\x81@\x81@\x81@\x81@\x81@\x81@\x81@\x81@\x81@\x81@\x81@\x81@\x81@\x81@\x81@"
    ".";  // 37 bytes
// ＿＿＿＿＿＿＿＿＿＿＿＿＿＿＿＿＿＿＿＿＿＿＿＿＿＿＿＿＿＿＿＿＿＿＿＿＿＿
constexpr std::string_view rule_line =
    "\x81Q\x81Q\x81Q\x81Q\x81Q\x81Q\x81Q\x81Q\x81Q\x81Q\x81Q\x81Q\x81Q\x81Q\x81Q\x81Q\x81Q\x81Q\x81"
    "Q\x81Q\x81Q\x81Q\x81Q\x81Q\x81Q\x81Q\x81Q\x81Q\x81Q\x81Q\x81Q\x81Q\x81Q\x81Q\x81Q\x81Q\x81Q"
    "\x81Q";  // 76 bytes
// \r\n\r\n\r\n\r\n\r\n
constexpr std::string_view five_breaks = "\r\n\r\n\r\n\r\n\r\n";  // 10 bytes
// sW
constexpr std::string_view heading_opening = "sW";  // 2 bytes
// 合計:#C
constexpr std::string_view heading_sum_label = "\x8D\x87\x8Cv:#C";  // 7 bytes
// _2z./
constexpr std::string_view heading_suffix = "_2z./";  // 5 bytes

void append_number(std::string& target, std::int64_t n) { target += std::to_string(n); }

}  // namespace

void compose_grand_total_text(std::string& target, std::int32_t grand_total) {
    target.clear();
    target += grand_total_opening;
    append_number(target, grand_total);
    target += grand_total_closing;
}

void compose_row_text(std::string& target, Rows rows) {
    target.clear();
    for (const table::SystemTableRow& row : rows) {
        target += row.name;
        target += two_breaks;
        target += damage_label;
        // The sum wraps instead of overflowing: number 2147483647 with an offset of 100 would be
        // written as -2147483549.
        append_number(target, add32(row.number, damage_counter_offset));
        target += damage_suffix;
        append_number(target, add32(row.number, time_counter_offset));
        target += time_suffix;
    }
}

void compose_o_counter_text(std::string& target, Rows rows) {
    target.clear();
    for (const table::SystemTableRow& row : rows) {
        // Two breaks come before the label and three after it, which puts it on the third line of
        // the row's five, level with the damage readout in the row text.
        target += two_breaks;
        target += o_label;
        append_number(target, add32(row.number, o_counter_offset));
        target += three_breaks;
    }
}

void compose_spacer_text(std::string& target, std::size_t lines) {
    target.clear();
    for (std::size_t i = 0; i < lines; ++i) {
        target += two_breaks;
        target += spacer_line;
        target += three_breaks;
    }
}

void compose_rule_text(std::string& target, std::size_t rules) {
    target.clear();
    for (std::size_t i = 0; i < rules; ++i) {
        target += rule_line;
        // The test is against the last row of a full page, not against `rules`: a full page ends
        // on its last rule, while a shorter one still ends with five breaks.
        if (i != last_row_of_page) target += five_breaks;
    }
}

// `world` counts from 0, but the heading shows it from 1, and it also picks the counter. World 2
// gives "sW3", the label, the number first_world_sum_counter + 2, then "_2z./" and the sum.
void compose_world_heading(std::string& target, std::size_t world, std::int32_t world_sum) {
    target.clear();
    target += heading_opening;
    append_number(target, static_cast<std::int64_t>(world) + 1);
    target += heading_sum_label;
    append_number(target, static_cast<std::int64_t>(world) + first_page::first_world_sum_counter);
    target += heading_suffix;
    append_number(target, world_sum);
}

}  // namespace generator
