#include "generator/counter_texts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/process.hpp"

using namespace generator;
using table::SystemTableRow;
using testsupport::repeated;

namespace {

// The fragments in Shift-JIS, with their lengths from the fragment table.
const std::string opening = "s\x91\x8D\x8D\x87\x8C\x76\x81\x46#C320_3z. / ";  // 21
const std::string closing =
    "\x81\x40\x81\x40\x96\xB3\x8F\x9D\x83\x4E\x83\x8A\x83\x41\x90\x94"
    "\x81\x46#C970_3z.";  // 27
const std::string damage =
    "\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x94\xED\x83\x5F\x83\x81"
    "\x89\xF1\x90\x94:#C";                                            // 23
const std::string times = "_2z.\x89\xF1\x81\x40\x81\x40g\x81\x46#C";  // 15
const std::string seconds = "_4z.\x95\x62\r\n\r\n\r\n";               // 12
const std::string ideographic_space = "\x81\x40";
const std::string low_line = "\x81\x51";
const std::string total_label = "\x8D\x87\x8C\x76:#C";  // 7

SystemTableRow row(const std::string& name, std::int32_t number) { return {name, number, {}}; }

}  // namespace

TEST(CounterTexts, FragmentsHaveTheirTableLengths) {
    EXPECT_EQ(opening.size(), 21u);
    EXPECT_EQ(closing.size(), 27u);
    EXPECT_EQ(damage.size(), 23u);
    EXPECT_EQ(times.size(), 15u);
    EXPECT_EQ(seconds.size(), 12u);
    EXPECT_EQ(total_label.size(), 7u);
}

TEST(CounterTexts, RowAndOCounterTextsOfOneRow) {
    const std::vector<SystemTableRow> rows = {row("A", 5)};
    std::string text;
    compose_row_text(text, rows);
    EXPECT_EQ(text, "A\r\n\r\n" + damage + "405" + times + "605" + seconds);
    EXPECT_EQ(text.size(), 1u + 4 + 23 + 3 + 15 + 3 + 12);
    compose_o_counter_text(text, rows);
    EXPECT_EQ(text, "\r\n\r\no:#C805\r\n\r\n\r\n");
}

TEST(CounterTexts, NegativeNumbersKeepTheirSign) {
    const std::vector<SystemTableRow> rows = {row("\x83\x5C", -500)};
    std::string text;
    compose_row_text(text, rows);
    EXPECT_EQ(text, "\x83\x5C\r\n\r\n" + damage + "-100" + times + "100" + seconds);
    compose_o_counter_text(text, rows);
    EXPECT_EQ(text, "\r\n\r\no:#C300\r\n\r\n\r\n");
}

TEST(CounterTexts, RowsFollowOneAnother) {
    const std::vector<SystemTableRow> rows = {row("a", 0), row("b", 1), row("c", 2), row("d", 3)};
    std::string text;
    compose_row_text(text, rows);
    EXPECT_EQ(text, "a\r\n\r\n" + damage + "400" + times + "600" + seconds + "b\r\n\r\n" + damage +
                        "401" + times + "601" + seconds + "c\r\n\r\n" + damage + "402" + times +
                        "602" + seconds + "d\r\n\r\n" + damage + "403" + times + "603" + seconds);
    compose_o_counter_text(text, rows);
    EXPECT_EQ(text.size(), 4u * (4 + 4 + 3 + 6));
}

TEST(CounterTexts, WorldHeadingAndGrandTotal) {
    std::string text;
    compose_world_heading(text, 9, 1234);
    EXPECT_EQ(text, "sW10" + total_label + "340_2z./1234");
    compose_world_heading(text, 0, -7);
    EXPECT_EQ(text, "sW1" + total_label + "331_2z./-7");
    compose_grand_total_text(text, 0);
    EXPECT_EQ(text, opening + "0" + closing);
    EXPECT_EQ(text.size(), 49u);
    compose_grand_total_text(text, -2147483647 - 1);
    EXPECT_EQ(text, opening + "-2147483648" + closing);
}

TEST(CounterTexts, SpacerAndRuleTexts) {
    const std::string spacer_line = repeated(ideographic_space, 18) + ".";
    const std::string rule_line = repeated(low_line, 38);
    const std::string five = repeated("\r\n", 5);
    std::string text;
    for (std::size_t k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        compose_spacer_text(text, k);
        EXPECT_EQ(text.size(), k * 47);
        EXPECT_EQ(text, repeated("\r\n\r\n" + spacer_line + "\r\n\r\n\r\n", k));
    }
    compose_rule_text(text, 4);
    EXPECT_EQ(text.size(), 334u);
    EXPECT_EQ(text, rule_line + five + rule_line + five + rule_line + five + rule_line);
    compose_rule_text(text, 2);
    EXPECT_EQ(text.size(), 172u);
    EXPECT_EQ(text, rule_line + five + rule_line + five);
    compose_rule_text(text, 1);
    EXPECT_EQ(text, rule_line + five);
}

TEST(CounterTexts, ComposingReplacesWhatTheTargetHeld) {
    std::string text = "old text that must go";
    compose_spacer_text(text, 1);
    EXPECT_EQ(text.size(), 47u);
    text = "old";
    compose_row_text(text, {});
    EXPECT_EQ(text, "");
}
