// The army index: which tags are army records, their numbers and lengths,
// and where the tail begins.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "armies/armies.h"
#include "tests/fixture.h"

namespace vortrane {
namespace {

// Writes small saves into a scratch directory, lets PrepareSave index them, and checks the globals
// it fills: ArmyTable with EntryCount, ArmyCount, TailStart and TailLength. These are shared
// state, so each test writes its file first, calls PrepareSave, and only then reads them. The
// helper lists the numbers of all entries, with 0 for a tag that was indexed but is not an army.
// The expected offsets rest on a record being 8 header bytes followed by its data.
class IndexTest : public ScratchDirTest {
 protected:
  std::vector<int> Numbers() {
    std::vector<int> numbers;
    for (int i = 0; i < EntryCount; ++i) numbers.push_back(ArmyTable[i].Number);
    return numbers;
  }
};

TEST_F(IndexTest, NoTagLeavesTheIndexEmpty) {
  WriteFile("savegame.3", std::string(300, 'x'));
  PrepareSave("3");
  EXPECT_EQ(EntryCount, 0);
  EXPECT_EQ(ArmyCount, 0);
  EXPECT_EQ(TailStart, 0);
  EXPECT_EQ(TailLength, 0);
}

// Digits 1 to 8 count, while '0', '9', 'A' and the lower-case mark give 0. The number comes from
// the position among the accepted records, not from the digit: '8', '5' and '3' become 2, 3 and 4.
TEST_F(IndexTest, OnlyRecordsWithADigitAndTheDataMarkAreNumbered) {
  const std::string data = ArmyData("abc");
  std::string save = "head" + ArmyRecord('1', data) + ArmyRecord('0', data) +
                     ArmyRecord('9', data) + ArmyRecord('A', data) +
                     ArmyRecord('2', "[merca") + ArmyRecord('8', data) +
                     ArmyRecord('5', data) + ArmyRecord('3', data) + "M" +
                     std::string(20, 't');
  WriteFile("savegame.3", save);
  PrepareSave("3");
  EXPECT_EQ(Numbers(), (std::vector<int>{1, 0, 0, 0, 0, 2, 3, 4}));
  EXPECT_EQ(ArmyTable[0].Length, data.size());
  EXPECT_EQ(ArmyTable[1].Length, 0);
  // Entry 7 is the fourth army, since four of the eight entries are rejected.
  const std::int64_t fourth = ArmyTable[7].Offset;
  EXPECT_EQ(TailStart, fourth + 8 + static_cast<std::int64_t>(data.size()));
  EXPECT_EQ(TailLength, static_cast<std::int64_t>(save.size()) - TailStart);
}

TEST_F(IndexTest, TheMarkIsTestedWhateverTheLengthAndReservedBytesSay) {
  std::string short_record = ArmyRecord('1', ArmyData(""), 4);
  // Bytes 6 and 7 follow the 16-bit length, so a Length of 4 shows that they are not read into it.
  short_record[6] = '\x7F';
  short_record[7] = '\xFF';
  WriteFile("savegame.3", short_record + std::string(20, '.'));
  PrepareSave("3");
  ASSERT_EQ(Numbers(), std::vector<int>{1});
  EXPECT_EQ(ArmyTable[0].Length, 4);
}

TEST_F(IndexTest, TheTailBeginsBehindTheFourthAndHoldsTheRest) {
  std::vector<std::string> armies;
  for (int i = 0; i < 6; ++i) armies.push_back(ArmyData(std::string(i, 'a')));
  WriteFile("savegame.3", ArrangedSave("head", armies, "tail"));
  PrepareSave("3");
  EXPECT_EQ(Numbers(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(TailStart, ArmyTable[3].Offset + 8 + ArmyTable[3].Length);
}

TEST_F(IndexTest, ThreeArmiesLeaveNoTail) {
  WriteFile("savegame.3", ArrangedSave("h", {ArmyData("1"), ArmyData("2"),
                                             ArmyData("3")}, "tail"));
  PrepareSave("3");
  EXPECT_EQ(ArmyCount, 3);
  EXPECT_EQ(TailStart, 0);
  EXPECT_EQ(TailLength, 0);
}

TEST_F(IndexTest, AFourthArmyReachingPastTheEndGivesANegativeTail) {
  std::string save(458, 'h');
  for (int i = 0; i < 3; ++i) save += ArmyRecord('1', ArmyData(""));
  // The length field claims 200 where 92 bytes follow, so the tail starts at 500 + 8 + 200 = 708,
  // which is 108 past the end of the 600 bytes.
  save += ArmyRecord('4', ArmyData(std::string(86, 'd')), 200);
  ASSERT_EQ(save.size(), 600u);
  WriteFile("savegame.3", save);
  PrepareSave("3");
  EXPECT_EQ(ArmyTable[3].Offset, 500);
  EXPECT_EQ(TailStart, 708);
  EXPECT_EQ(TailLength, -108);
}

TEST_F(IndexTest, ATagInTheLastThirteenBytesIsNoArmy) {
  // The scanner reports the tag, but the 14 bytes of the probe do not fit.
  WriteFile("savegame.3", std::string(20, '.') + "RMY1" + Le16(0) +
                              std::string(2, '\0') + "[MERC");
  PrepareSave("3");
  EXPECT_EQ(EntryCount, 1);
  EXPECT_EQ(ArmyCount, 0);
}

TEST_F(IndexTest, TagsBeyondThirtyAreIgnored) {
  std::string save;
  for (int i = 0; i < 40; ++i) save += ArmyRecord('1', ArmyData("x"));
  WriteFile("savegame.3", save + std::string(16, '.'));
  PrepareSave("3");
  EXPECT_EQ(EntryCount, 30);
  EXPECT_EQ(ArmyCount, 30);
  // Each record is 8 + 7 = 15 bytes, so the thirtieth starts at 435.
  EXPECT_EQ(ArmyTable[29].Offset, 29 * 15);
  EXPECT_EQ(TailStart, 3 * 15 + 15);
}

}  // namespace
}  // namespace vortrane
