// The places in the templates and in the base stage's progress character that generation edits,
// named once: the input checks verify them, generation writes to them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/command.hpp"

namespace generator {

// Commands `first` to `first + count - 1` of a flow, each a command of number `number`.
struct CommandRun {
    std::size_t first;
    std::size_t count;
    std::int8_t number;
    constexpr std::size_t last() const { return first + count - 1; }
};

inline constexpr std::int8_t message_command = 19;  // its Payload19 text is what is shown
inline constexpr std::int8_t slot_command = 14;     // its Payload14 names a palette slot

// The palette slot that a slot command names, 16 bits wide.
inline std::int16_t& slot_of(formats::Payload14& payload) { return payload.short_8; }
inline std::int16_t slot_of(const formats::Payload14& payload) { return payload.short_8; }

// A page lists four rows, one slot command each. The rule text puts line breaks after each row's
// rule but the last row of a full page.
inline constexpr std::size_t rows_per_page = 4;
inline constexpr std::size_t last_row_of_page = rows_per_page - 1;

// Counters of a table row of number n, as generation numbers them (n + offset).
inline constexpr std::int32_t row_counter_offset = 100;     // flow 0 of its stage character
inline constexpr std::int32_t damage_counter_offset = 400;  // its counters and its row text
inline constexpr std::int32_t time_counter_offset = 600;
inline constexpr std::int32_t o_counter_offset = 800;  // the progress character's o-counter text

// The stage template: copied once per table row.
namespace stage_template {
// Flow 0: command 0 places the character on its page (a number-20 command); command 1 carries the
// row's counter and command 18 the sum of its values, each in a number-19 or number-22 command.
inline constexpr std::size_t place_command = 0;
inline constexpr std::int8_t place_command_number = 20;
inline constexpr std::size_t row_counter_command = 1;
inline constexpr std::size_t row_sum_command = 18;
inline constexpr std::int8_t other_row_command_number = 22;
inline constexpr std::size_t flow0_commands_needed = row_sum_command + 1;
// The value's element of `ints`, by layout.
inline constexpr std::size_t row_counter_in_19 = 7, row_counter_in_22 = 5;
inline constexpr std::size_t row_sum_in_19 = 3, row_sum_in_22 = 1;
// Flow 13, conditions 0 and 1: the row's damage and time counters; flow 15, condition 0: its
// damage counter again.
inline constexpr std::size_t counters_flow = 13;
inline constexpr std::size_t counters_flow_conditions_needed = 2;
inline constexpr std::size_t damage_flow = 15;
inline constexpr std::size_t damage_flow_conditions_needed = 1;
inline constexpr std::size_t flows_needed = damage_flow + 1;
}  // namespace stage_template

// The progress character (palette slot 1) of the base stage.
namespace progress_character {
inline constexpr std::size_t slot = 1;
// Flow 2, command 3 (a message command): the grand total.
inline constexpr std::size_t totals_flow = 2;
inline constexpr std::size_t totals_command = 3;
// Base flows 7 to 21 give way to the first-page flows, 24 to 102 to the navigation flows; the
// others stay.
inline constexpr std::size_t first_pages_from = 7, first_pages_to = 22;
inline constexpr std::size_t navigation_from = 24, navigation_to = 103;
inline constexpr std::size_t flows_needed = navigation_to;
}  // namespace progress_character

// Conditions of the flows made from the flow templates: condition 1 holds the world number;
// condition 2 the neighbouring page's number (page flows) or the world's counter (next-world
// flows).
inline constexpr std::size_t world_condition = 1;
inline constexpr std::size_t neighbour_condition = 2;

// The first-page template: texts in commands 0 to 4, slot commands 5 to 8; command 9, after
// them, is removed. The heading of world w (from 0) shows its sum from counter 331 + w.
namespace first_page {
inline constexpr std::size_t row_text = 0, o_counter_text = 1, spacer_text = 2, rule_text = 3,
                             heading_text = 4;
inline constexpr CommandRun texts{row_text, 5, message_command};
inline constexpr CommandRun slots{5, rows_per_page, slot_command};
inline constexpr std::size_t commands_needed = slots.last() + 2;
inline constexpr std::size_t conditions_needed = world_condition + 1;
inline constexpr std::int32_t first_world_sum_counter = 331;
}  // namespace first_page

// The next-world template; the flow made for world w (from 0) holds counter 301 + w.
namespace next_world {
inline constexpr std::size_t conditions_needed = neighbour_condition + 1;
inline constexpr std::int32_t first_world_counter = 301;
}  // namespace next_world

// The next-page and previous-page templates: texts in commands 3 to 6 (the spacer and the
// o-counter text trade places between the two), slot commands 7 to 10; command 11, after them,
// is removed.
namespace page_flows {
inline constexpr std::size_t row_text = 3, next_spacer_text = 4, next_o_counter_text = 5,
                             rule_text = 6;
inline constexpr CommandRun texts{row_text, 4, message_command};
inline constexpr CommandRun slots{7, rows_per_page, slot_command};
inline constexpr std::size_t commands_needed = slots.last() + 2;
inline constexpr std::size_t conditions_needed = neighbour_condition + 1;
}  // namespace page_flows

}  // namespace generator
