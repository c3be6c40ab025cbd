// The answers of the dialogue: trimming, the save-number rule, the mode.
#include <string>

#include <gtest/gtest.h>

#include "driver/driver.h"

namespace vortrane {
namespace {

// Exercises the functions that interpret typed answers: SaveNumberFormOf with its yes-or-no
// companion IsValidSaveNumber, TrimBlanks and AsksForBuild. A table pairs each text with the form
// expected of it and feeds one parameterized test, while trimming and the mode answer have plain
// tests. The tests share no changing state, so they can run in any order.
struct SaveNumberCase {
  std::string text;
  SaveNumberForm form;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. PrintToString quotes and escapes the text, which keeps the empty case and the one ending
// in a tab readable in a report.
void PrintTo(const SaveNumberCase& c, std::ostream* out) {
  *out << ::testing::PrintToString(c.text);
}

class SaveNumberRule : public ::testing::TestWithParam<SaveNumberCase> {};

TEST_P(SaveNumberRule, AcceptsExactlyTheNumberForms) {
  EXPECT_EQ(SaveNumberFormOf(GetParam().text), GetParam().form)
      << "\"" << GetParam().text << "\"";
  // The yes-or-no answer must follow from the form: a number out of range is refused just as a
  // malformed one is.
  EXPECT_EQ(IsValidSaveNumber(GetParam().text),
            GetParam().form == SaveNumberForm::kValid)
      << "\"" << GetParam().text << "\"";
}

constexpr SaveNumberForm kValid = SaveNumberForm::kValid;
constexpr SaveNumberForm kOutOfRange = SaveNumberForm::kOutOfRange;
constexpr SaveNumberForm kMalformed = SaveNumberForm::kMalformed;

// Decimal texts must fit a signed 32-bit value, so 2147483648 is out of range while -2147483648 is
// valid. After a $ up to eight significant hex digits pass, with either sign, so $FFFFFFFF is
// valid. Leading zeros count in neither form. 18446744073709551619 is 2 to the 64th plus 3 and
// would look like 3 if a 64-bit sum wrapped.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveNumberRule,
    ::testing::Values(
        SaveNumberCase{"3", kValid}, SaveNumberCase{"12", kValid},
        SaveNumberCase{"+3", kValid}, SaveNumberCase{"-1", kValid},
        SaveNumberCase{"007", kValid}, SaveNumberCase{"-0", kValid},
        SaveNumberCase{"$1f", kValid}, SaveNumberCase{"+$10", kValid},
        SaveNumberCase{"$0", kValid}, SaveNumberCase{"-$0", kValid},
        SaveNumberCase{"2147483647", kValid},
        SaveNumberCase{"-2147483648", kValid},
        SaveNumberCase{"+2147483647", kValid},
        SaveNumberCase{"2147483648", kOutOfRange},
        SaveNumberCase{"+2147483648", kOutOfRange},
        SaveNumberCase{"-2147483649", kOutOfRange},
        SaveNumberCase{"12345678901", kOutOfRange},
        SaveNumberCase{"0000000000002147483647", kValid},
        SaveNumberCase{"-0000000000002147483648", kValid},
        SaveNumberCase{std::string(300, '0') + "3", kValid},
        SaveNumberCase{"99999999999999999999", kOutOfRange},
        // Far past the range, the value must not wrap round into it.
        SaveNumberCase{std::string(300, '9'), kOutOfRange},
        SaveNumberCase{"18446744073709551619", kOutOfRange},
        SaveNumberCase{"$FFFFFFFF", kValid},
        SaveNumberCase{"-$ffffffff", kValid},
        SaveNumberCase{"$000000FFFFFFFF", kValid},
        SaveNumberCase{"$1FFFFFFFF", kOutOfRange},
        SaveNumberCase{"$123456789", kOutOfRange},
        SaveNumberCase{"-$123456789", kOutOfRange},
        SaveNumberCase{"+$100000000", kOutOfRange},
        // A wrong character anywhere makes no number, however long.
        SaveNumberCase{"99999999999999999999x", kMalformed},
        SaveNumberCase{"$123456789g", kMalformed},
        SaveNumberCase{"", kMalformed}, SaveNumberCase{"3 4", kMalformed},
        SaveNumberCase{"3x", kMalformed}, SaveNumberCase{"3.", kMalformed},
        SaveNumberCase{"0x10", kMalformed}, SaveNumberCase{"$", kMalformed},
        SaveNumberCase{"+", kMalformed}, SaveNumberCase{"-", kMalformed},
        SaveNumberCase{"+$", kMalformed}, SaveNumberCase{"$-1", kMalformed},
        SaveNumberCase{"$g", kMalformed}, SaveNumberCase{"++3", kMalformed},
        SaveNumberCase{"3\t", kMalformed}));

TEST(TrimBlanks, RemovesBlanksAndTabsAtBothEndsOnly) {
  EXPECT_EQ(TrimBlanks("  12\t"), "12");
  EXPECT_EQ(TrimBlanks("\t 3 4 \t"), "3 4");
  EXPECT_EQ(TrimBlanks(" \t  "), "");
  EXPECT_EQ(TrimBlanks(""), "");
  // Line feed and carriage return are not blanks here and must survive at both ends.
  EXPECT_EQ(TrimBlanks("\n3\r"), "\n3\r");
}

TEST(ModeAnswer, AnyBOrCapitalBAsksForBuild) {
  // The letter counts at any place, as in "abc", so the answer need not be trimmed first.
  for (const char* answer : {"b", "B", "build", "abc", " b"}) {
    EXPECT_TRUE(AsksForBuild(answer)) << answer;
  }
  for (const char* answer : {"e", "E", "extract", "x", ""}) {
    EXPECT_FALSE(AsksForBuild(answer)) << answer;
  }
}

}  // namespace
}  // namespace vortrane
