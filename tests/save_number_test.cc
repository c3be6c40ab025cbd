// The answers of the dialogue: trimming, the save-number rule, the mode.
#include <string>

#include <gtest/gtest.h>

#include "driver/driver.h"

namespace vortrane {
namespace {

// Checks the three small functions that interpret typed answers, each called directly without a
// run of the tool. The save-number rule runs over a table that pairs a text with the expected
// verdict, while trimming and the mode answer are checked in plain tests.
struct SaveNumberCase {
  std::string text;
  bool valid;
};

// GoogleTest picks this up by its name and argument type. PrintToString quotes and escapes the
// text, so a tab shows in a failure message.
void PrintTo(const SaveNumberCase& c, std::ostream* out) {
  *out << ::testing::PrintToString(c.text);
}

class SaveNumberRule : public ::testing::TestWithParam<SaveNumberCase> {};

TEST_P(SaveNumberRule, AcceptsExactlyTheNumberForms) {
  EXPECT_EQ(IsValidSaveNumber(GetParam().text), GetParam().valid)
      << "\"" << GetParam().text << "\"";
}

// Decimal numbers must fit a signed 32-bit integer, so 2147483647 passes and 2147483648 does not.
// After a dollar, up to eight hexadecimal digits count once leading zeros are dropped:
// $000000FFFFFFFF passes, $1FFFFFFFF has nine. A sign may stand before the dollar but not after
// it. The rule itself trims nothing, so "3\t" is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveNumberRule,
    ::testing::Values(
        SaveNumberCase{"3", true}, SaveNumberCase{"12", true},
        SaveNumberCase{"+3", true}, SaveNumberCase{"-1", true},
        SaveNumberCase{"007", true}, SaveNumberCase{"-0", true},
        SaveNumberCase{"$1f", true}, SaveNumberCase{"+$10", true},
        SaveNumberCase{"2147483647", true}, SaveNumberCase{"-2147483648", true},
        SaveNumberCase{"2147483648", false}, SaveNumberCase{"-2147483649", false},
        SaveNumberCase{"0000000000002147483647", true},
        SaveNumberCase{"99999999999999999999", false},
        SaveNumberCase{"$FFFFFFFF", true}, SaveNumberCase{"-$ffffffff", true},
        SaveNumberCase{"$000000FFFFFFFF", true},
        SaveNumberCase{"$1FFFFFFFF", false}, SaveNumberCase{"", false},
        SaveNumberCase{"3 4", false}, SaveNumberCase{"3x", false},
        SaveNumberCase{"3.", false}, SaveNumberCase{"0x10", false},
        SaveNumberCase{"$", false}, SaveNumberCase{"+", false},
        SaveNumberCase{"-", false}, SaveNumberCase{"+$", false},
        SaveNumberCase{"$-1", false}, SaveNumberCase{"$g", false},
        SaveNumberCase{"++3", false}, SaveNumberCase{"3\t", false}));

TEST(TrimBlanks, RemovesBlanksAndTabsAtBothEndsOnly) {
  EXPECT_EQ(TrimBlanks("  12\t"), "12");
  EXPECT_EQ(TrimBlanks("\t 3 4 \t"), "3 4");
  EXPECT_EQ(TrimBlanks(" \t  "), "");
  EXPECT_EQ(TrimBlanks(""), "");
  // Line breaks and carriage returns are not blanks here and stay.
  EXPECT_EQ(TrimBlanks("\n3\r"), "\n3\r");
}

TEST(ModeAnswer, AnyBOrCapitalBAsksForBuild) {
  // The letter may stand anywhere: "abc" asks for a build too.
  for (const char* answer : {"b", "B", "build", "abc", " b"}) {
    EXPECT_TRUE(AsksForBuild(answer)) << answer;
  }
  for (const char* answer : {"e", "E", "extract", "x", ""}) {
    EXPECT_FALSE(AsksForBuild(answer)) << answer;
  }
}

}  // namespace
}  // namespace vortrane
