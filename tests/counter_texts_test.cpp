/*
 * Checks the text composers byte for byte against strings joined from the Shift-JIS fragments,
 * whose lengths are fixed at compile time. Each test passes one string to several composers in
 * turn without clearing it, so every comparison after the first also depends on the composer
 * replacing the old contents. Byte totals are checked beside many of the comparisons, written as
 * sums of fragment and digit lengths or as plain numbers.
 */
#include "generator/counter_texts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/counter_fragments.hpp"
#include "tests/process.hpp"

using namespace generator;
using namespace fragments;
using table::SystemTableRow;
using testsupport::repeated;

namespace {

SystemTableRow row(const std::string& name, std::int32_t number) { return {name, number, {}}; }

}  // namespace

TEST(CounterTexts, RowAndOCounterTextsOfOneRow) {
    // Number 5 gives counters 405 and 605 in the row text and 805 in the o text.
    const std::vector<SystemTableRow> rows = {row("A", 5)};
    std::string text;
    compose_row_text(text, rows);
    EXPECT_EQ(text, "A" + two_breaks + damage_label + "405" + damage_suffix + "605" + time_suffix);
    EXPECT_EQ(text.size(), 1u + 4 + 23 + 3 + 15 + 3 + 12);
    compose_o_counter_text(text, rows);
    EXPECT_EQ(text, two_breaks + o_label + "805" + three_breaks);
}

TEST(CounterTexts, NegativeNumbersKeepTheirSign) {
    // The offsets are added before the number is written: -500 gives -100, 100 and 300, so only
    // the first has a sign. The name's second byte, 0x5C, is also the ASCII backslash and must
    // come through unchanged.
    const std::vector<SystemTableRow> rows = {row("\x83\x5C", -500)};
    std::string text;
    compose_row_text(text, rows);
    EXPECT_EQ(text, "\x83\x5C" + two_breaks + damage_label + "-100" + damage_suffix + "100" +
                        time_suffix);
    compose_o_counter_text(text, rows);
    EXPECT_EQ(text, two_breaks + o_label + "300" + three_breaks);
}

TEST(CounterTexts, RowsFollowOneAnother) {
    const std::vector<SystemTableRow> rows = {row("a", 0), row("b", 1), row("c", 2), row("d", 3)};
    std::string text;
    compose_row_text(text, rows);
    const auto row_of = [](const std::string& name, const std::string& damage,
                           const std::string& time) {
        return name + two_breaks + damage_label + damage + damage_suffix + time + time_suffix;
    };
    EXPECT_EQ(text, row_of("a", "400", "600") + row_of("b", "401", "601") +
                        row_of("c", "402", "602") + row_of("d", "403", "603"));
    compose_o_counter_text(text, rows);
    EXPECT_EQ(text, two_breaks + o_label + "800" + three_breaks + two_breaks + o_label + "801" +
                        three_breaks + two_breaks + o_label + "802" + three_breaks + two_breaks +
                        o_label + "803" + three_breaks);
    // Four rows of two breaks, label, three digits and three breaks: 4 * 17 = 68 bytes.
    EXPECT_EQ(text.size(), 4u * (4 + 4 + 3 + 6));
}

TEST(CounterTexts, WorldHeadingAndGrandTotal) {
    std::string text;
    // Worlds count from 0, so world 9 is shown as 10 and takes counter 331 + 9 = 340.
    compose_world_heading(text, 9, 1234);
    EXPECT_EQ(text, heading_opening + "10" + heading_sum_label + "340" + heading_suffix + "1234");
    EXPECT_EQ(text.size(), 2u + 2 + 7 + 3 + 5 + 4);
    compose_world_heading(text, 0, -7);
    EXPECT_EQ(text, heading_opening + "1" + heading_sum_label + "331" + heading_suffix + "-7");
    compose_grand_total_text(text, 0);
    EXPECT_EQ(text, grand_total_opening + "0" + grand_total_closing);
    EXPECT_EQ(text.size(), 49u);
    // The smallest 32-bit value is written as a subtraction because 2147483648 itself does not fit
    // a 32-bit int.
    compose_grand_total_text(text, -2147483647 - 1);
    EXPECT_EQ(text, grand_total_opening + "-2147483648" + grand_total_closing);
}

TEST(CounterTexts, SpacerAndRuleTexts) {
    std::string text;
    for (std::size_t k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        compose_spacer_text(text, k);
        // One spacer is 4 + 37 + 6 = 47 bytes.
        EXPECT_EQ(text.size(), k * 47);
        EXPECT_EQ(text, repeated(two_breaks + spacer_line + three_breaks, k));
    }
    compose_rule_text(text, 4);
    // Four rules of 76 bytes and three breaks of 10, as the fourth rule has none: 304 + 30 = 334.
    EXPECT_EQ(text.size(), 334u);
    EXPECT_EQ(text, rule_line + five_breaks + rule_line + five_breaks + rule_line + five_breaks +
                        rule_line);
    // The missing breaks belong to the fourth rule, not to the last one: with two rules both keep
    // theirs, 2 * 86 = 172.
    compose_rule_text(text, 2);
    EXPECT_EQ(text.size(), 172u);
    EXPECT_EQ(text, rule_line + five_breaks + rule_line + five_breaks);
    compose_rule_text(text, 1);
    EXPECT_EQ(text, rule_line + five_breaks);
}

TEST(CounterTexts, ComposingReplacesWhatTheTargetHeld) {
    std::string text = "old text that must go";
    compose_spacer_text(text, 1);
    EXPECT_EQ(text.size(), 47u);
    text = "old";
    // With no rows nothing is appended, so only clearing the target can make it empty.
    compose_row_text(text, {});
    EXPECT_EQ(text, "");
}
