// The fragments of the progress character's texts, each written out in Shift-JIS with its length
// in bytes from the layout, and the texts that the layout makes of them, for comparing with what
// generation composes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "table/system_table.hpp"

namespace fragments {

// A fragment's bytes; a literal of another length than the layout gives does not compile.
template <std::size_t Length, std::size_t N>
std::string bytes(const char (&literal)[N]) {
    static_assert(N == Length + 1, "the layout gives the fragment another length");
    return std::string(literal, Length);
}

// s総合計：#C320_3z. /
inline const std::string grand_total_opening =
    bytes<21>("s\x91\x8D\x8D\x87\x8C\x76\x81\x46#C320_3z. / ");
// 　　無傷クリア数：#C970_3z.
inline const std::string grand_total_closing =
    bytes<27>("\x81\x40\x81\x40\x96\xB3\x8F\x9D\x83\x4E\x83\x8A\x83\x41\x90\x94\x81\x46#C970_3z.");
inline const std::string two_breaks = bytes<4>("\r\n\r\n");
// 　　　　　被ダメ回数:#C
inline const std::string damage_label = bytes<23>(
    "\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x94\xED\x83\x5F\x83\x81\x89\xF1\x90\x94:#C");
// _2z.回　　g：#C
inline const std::string damage_suffix = bytes<15>("_2z.\x89\xF1\x81\x40\x81\x40g\x81\x46#C");
// _4z.秒\r\n\r\n\r\n
inline const std::string time_suffix = bytes<12>("_4z.\x95\x62\r\n\r\n\r\n");
inline const std::string o_label = bytes<4>("o:#C");
inline const std::string three_breaks = bytes<6>("\r\n\r\n\r\n");
// Eighteen ideographic spaces and a full stop.
inline const std::string spacer_line = bytes<37>(
    "\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40"
    "\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40.");
// Thirty-eight full-width low lines.
inline const std::string rule_line = bytes<76>(
    "\x81\x51\x81\x51\x81\x51\x81\x51\x81\x51\x81\x51\x81\x51\x81\x51\x81\x51\x81\x51"
    "\x81\x51\x81\x51\x81\x51\x81\x51\x81\x51\x81\x51\x81\x51\x81\x51\x81\x51\x81\x51"
    "\x81\x51\x81\x51\x81\x51\x81\x51\x81\x51\x81\x51\x81\x51\x81\x51\x81\x51\x81\x51"
    "\x81\x51\x81\x51\x81\x51\x81\x51\x81\x51\x81\x51\x81\x51\x81\x51");
inline const std::string five_breaks = bytes<10>("\r\n\r\n\r\n\r\n\r\n");
inline const std::string heading_opening = bytes<2>("sW");
// 合計:#C
inline const std::string heading_sum_label = bytes<7>("\x8D\x87\x8C\x76:#C");
inline const std::string heading_suffix = bytes<5>("_2z./");

// The texts as the layout composes them from the fragments: a row of number n shows counters
// n + 400, n + 600 and n + 800 (for rows whose counters stay within 32 bits), the heading of
// world w (from 0) counter 331 + w.
inline std::string number(std::int64_t n) { return std::to_string(n); }

inline std::string grand_total_text(std::int32_t total) {
    return grand_total_opening + number(total) + grand_total_closing;
}

inline std::string row_text(std::span<const table::SystemTableRow> rows) {
    std::string text;
    for (const table::SystemTableRow& row : rows) {
        text += row.name + two_breaks + damage_label + number(std::int64_t{row.number} + 400) +
                damage_suffix + number(std::int64_t{row.number} + 600) + time_suffix;
    }
    return text;
}

inline std::string o_counter_text(std::span<const table::SystemTableRow> rows) {
    std::string text;
    for (const table::SystemTableRow& row : rows) {
        text += two_breaks + o_label + number(std::int64_t{row.number} + 800) + three_breaks;
    }
    return text;
}

inline std::string spacer_text(std::size_t lines) {
    std::string text;
    for (std::size_t i = 0; i < lines; ++i) text += two_breaks + spacer_line + three_breaks;
    return text;
}

// Line breaks after every rule but the fourth.
inline std::string rule_text(std::size_t rules) {
    std::string text;
    for (std::size_t i = 0; i < rules; ++i) text += rule_line + (i == 3 ? "" : five_breaks);
    return text;
}

inline std::string world_heading(std::size_t world, std::int32_t sum) {
    const auto w = static_cast<std::int64_t>(world);
    return heading_opening + number(w + 1) + heading_sum_label + number(w + 331) + heading_suffix +
           number(sum);
}

}  // namespace fragments
