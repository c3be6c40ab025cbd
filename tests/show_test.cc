// The map of show: every tag, the head, the tail and the layout, in
// columns that stay apart however large the offsets.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fixture.h"

namespace vortrane {
namespace {

using Words = std::vector<std::string>;

// A savefile and the complete text expected on each output stream. The name also becomes part of
// the test's name, so it must be unique and hold only letters, digits and underscores.
struct MapCase {
  const char* name;
  std::string save;
  std::string map;     // standard output
  std::string errors;  // standard error
};
// Prints the name alone, which keeps the binary save and the long map out of test listings and
// failure reports.
void PrintTo(const MapCase& c, std::ostream* out) { *out << c.name; }

// The scratch directory fixture is already a GoogleTest fixture, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class ShowMap : public ScratchDirTest,
                public ::testing::WithParamInterface<MapCase> {};

TEST_P(ShowMap, ListsEveryTagTheHeadAndTheTailAndWritesNothing) {
  WriteFile("savegame.3", GetParam().save);
  RunResult run = RunToolWith({"show", "3"});
  // The exit code is 0 for every case, also for the save without a valid army and the one that
  // draws a warning.
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, GetParam().map);
  EXPECT_EQ(run.errors, GetParam().errors);
  // The directory must hold the save and nothing else, which is how the test sees that show wrote
  // no file.
  EXPECT_EQ(DirectoryNames(), Words{"savegame.3"});
}

// The length column holds what the record states, the present column how many of those bytes the
// file really has. In the case fourth_past_the_end the data of the tag at 45 starts at 53 in a
// file of 60 bytes, so 40 are stated and 7 present; the army ends at 93, 33 bytes past the end.
constexpr char kColumns[] =
    "    offset       hex  digit  length  present  army\n";

// A record is eight bytes and its data, followed by a pad byte if it would end at an odd offset.
// In mixed_tags army 1 ends at 20 + 8 + 9 = 37, its pad byte is at 37, and the 31 bytes from 38 to
// 68 belong to no army. The tail starts right where the fourth army ends, so a pad byte there is
// its first byte: 48 + 8 + 7 = 63 gives 0x00, while 48 + 8 + 10 = 66 is even and gives the 'R' of
// the fifth army.
INSTANTIATE_TEST_SUITE_P(
    Saves, ShowMap,
    ::testing::Values(
        MapCase{"mixed_tags", MixedTagSave(),
                std::string("savegame.3: 151 bytes, 8 tags, 5 valid armies\n") +
                    kColumns +
                    "        20  0x000014    '1'       9        9  1\n"
                    "        37  0x000025    '9'      10       10  not an "
                    "army: digit not 1-8\n"
                    "        55  0x000037    '1'       6        6  not an "
                    "army: data not beginning with \"[MERCA\"\n"
                    "        69  0x000045    '2'       9        9  2\n"
                    "        86  0x000056    '3'       6        6  3\n"
                    "       101  0x000065    '4'      10       10  4\n"
                    "       124  0x00007C    '5'     300       19  5\n"
                    "       141  0x00008D    '7'       5        2  not an "
                    "army: fewer than 14 bytes left in the file\n"
                    "head: 20 bytes, before the first army at 20\n"
                    "tail: from 119, 32 bytes, first byte 'M'; the chunk "
                    "beginning with \"M\" at 119, an odd offset\n"
                    "layout: at 37, 31 bytes behind army 1 and its pad byte "
                    "belong to no army, and a build would leave them out\n",
                ""},
        MapCase{
            "more_than_30_tags", ManyTagSave(),
            std::string("savegame.3: 496 bytes, 30 tags, 30 valid armies\n") +
                kColumns +
                [] {
                  // The records lie 15 bytes apart, eight and seven of data, so row i starts at 15
                  // * i and the last listed one at 435. Each tag has the digit '1' and yet the
                  // army numbers run from 1 to 30: the number comes from the order of the valid
                  // armies, not from the digit.
                  std::string rows;
                  for (int i = 0; i < 30; ++i) {
                    char row[80];
                    // A row takes at most 49 characters with its newline, so the buffer has room
                    // to spare; snprintf would cut a longer one short, and the comparison would
                    // fail.
                    std::snprintf(row, sizeof row,
                                  "%10d  0x%06X    '1'       7        7  "
                                  "%d\n",
                                  15 * i, 15 * i, i + 1);
                    rows += row;
                  }
                  return rows;
                }() +
                "head: 0 bytes, before the first army at 0\n"
                "tail: from 60, 436 bytes, first byte 'R'; an army "
                "record at 60, an even offset\n"
                "tags passed over behind the 30th: 3\n"
                "layout: at 15, army 2 follows army 1 at this odd offset "
                "with no pad byte, and a build would put one in and move "
                "everything behind it\n",
            "Warning: savegame.3 holds more than 30 army tags; those "
            "behind the 30th are passed over.\n"},
        MapCase{"fourth_past_the_end",
                ArmyRecord('1', ArmyData("a")) + ArmyRecord('2', ArmyData("")) +
                    ArmyRecord('3', ArmyData("bc")) +
                    ArmyRecord('4', ArmyData("d"), 40),
                std::string("savegame.3: 60 bytes, 4 tags, 4 valid armies\n") +
                    kColumns +
                    "         0  0x000000    '1'       7        7  1\n"
                    "        15  0x00000F    '2'       6        6  2\n"
                    "        29  0x00001D    '3'       8        8  3\n"
                    "        45  0x00002D    '4'      40        7  4\n"
                    "head: 0 bytes, before the first army at 0\n"
                    "tail: none: the fourth army ends 33 bytes past the end "
                    "of the file\n"
                    "layout: at 15, army 2 follows army 1 at this odd offset "
                    "with no pad byte, and a build would put one in and move "
                    "everything behind it\n",
                ""},
        MapCase{"fifth_army_behind_a_pad_byte",
                ArrangedSave("",
                             {ArmyData("1"), ArmyData("2"), ArmyData("3"),
                              ArmyData("4"), ArmyData("5")},
                             "t"),
                std::string("savegame.3: 82 bytes, 5 tags, 5 valid armies\n") +
                    kColumns +
                    "         0  0x000000    '1'       7        7  1\n"
                    "        16  0x000010    '2'       7        7  2\n"
                    "        32  0x000020    '3'       7        7  3\n"
                    "        48  0x000030    '4'       7        7  4\n"
                    "        64  0x000040    '5'       7        7  5\n"
                    "head: 0 bytes, before the first army at 0\n"
                    "tail: from 63, 19 bytes, first byte 0x00; an army "
                    "record at 64, an even offset\n",
                ""},
        MapCase{"fifth_army_at_once",
                ArrangedSave("",
                             {ArmyData("1"), ArmyData("2"), ArmyData("3"),
                              ArmyData("four"), ArmyData("5")},
                             "t"),
                std::string("savegame.3: 84 bytes, 5 tags, 5 valid armies\n") +
                    kColumns +
                    "         0  0x000000    '1'       7        7  1\n"
                    "        16  0x000010    '2'       7        7  2\n"
                    "        32  0x000020    '3'       7        7  3\n"
                    "        48  0x000030    '4'      10       10  4\n"
                    "        66  0x000042    '5'       7        7  5\n"
                    "head: 0 bytes, before the first army at 0\n"
                    "tail: from 66, 18 bytes, first byte 'R'; an army "
                    "record at 66, an even offset\n",
                ""},
        MapCase{"no_army",
                "RMY0" + Le16(6) + std::string(2, '\0') + ArmyData("") + "RMY",
                std::string("savegame.3: 17 bytes, 1 tags, 0 valid armies\n") +
                    kColumns +
                    "         0  0x000000    '0'       6        6  not an "
                    "army: digit not 1-8\n"
                    "head: none: no valid army\n"
                    "tail: none: fewer than four valid armies\n",
                ""}),
    [](const auto& test) { return std::string(test.param.name); });

// Offsets of nine digits and more: the rest of the file is written sparse,
// so that the test writes a few bytes, not 300 MB.
TEST_F(ScratchDirTest, ShowKeepsItsColumnsApartForLargeOffsets) {
  // Army 1 fills 8 + 7 = 15 bytes and its pad byte makes 16, so the gap before army 2 begins at
  // 16.
  const std::string first =
      ArmyRecord('1', ArmyData("a")) + std::string(1, '\0');
  // Three padded records of 16 bytes and the final M make 49 bytes, which puts the end of the file
  // at 300000049.
  const std::string rest =
      ArmyRecord('2', ArmyData("b")) + std::string(1, '\0') +
      ArmyRecord('3', ArmyData("c")) + std::string(1, '\0') +
      ArmyRecord('4', ArmyData("d")) + std::string(1, '\0') + "M";
  {
    // The inner block closes the stream, and so flushes it, before the tool opens the file.
    std::ofstream save("savegame.3", std::ios::binary);
    save << first;
    // Seeking past the end and writing there leaves a gap that reads as zeros, in which no tag can
    // be found.
    save.seekp(300000000);
    save << rest;
  }
  RunResult run = RunToolWith({"show", "3"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.errors, "");
  // Offsets that need more than six hex digits widen the hex column to eight for every row, and
  // the heading moves two places with it. The gap is 300000000 - 16 = 299999984 bytes. Army 4 ends
  // at 300000032 + 15 = 300000047, so the tail is its pad byte and the M.
  EXPECT_EQ(run.output,
            "savegame.3: 300000049 bytes, 4 tags, 4 valid armies\n"
            "    offset         hex  digit  length  present  army\n"
            "         0  0x00000000    '1'       7        7  1\n"
            " 300000000  0x11E1A300    '2'       7        7  2\n"
            " 300000016  0x11E1A310    '3'       7        7  3\n"
            " 300000032  0x11E1A320    '4'       7        7  4\n"
            "head: 0 bytes, before the first army at 0\n"
            "tail: from 300000047, 2 bytes, first byte 0x00; the chunk "
            "beginning with \"M\" at 300000048, an even offset\n"
            "layout: at 15, 299999984 bytes behind army 1 and its pad byte "
            "belong to no army, and a build would leave them out\n");
}

}  // namespace
}  // namespace vortrane
