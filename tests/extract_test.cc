// Extract mode on small built savefiles.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "armies/armies.h"
#include "tests/fixture.h"

namespace vortrane {
namespace {

using Names = std::vector<std::string>;

class ExtractTest : public ScratchDirTest {
 protected:
  RunResult Extract(const std::string& save, const std::string& number = "3") {
    WriteFile("savegame." + number, save);
    PrepareSave(number);
    return RunInChild(ExtractArmies, "");
  }
};

TEST_F(ExtractTest, EachValidRecordGoesToTheFileOfItsNumber) {
  const std::string first = ArmyData("first\r\n\tunits");
  const std::string second = ArmyData(std::string(1001, '\xC4'));
  const std::string save = "head" + ArmyRecord('7', "not [MERCA") +
                           ArmyRecord('1', first) + ArmyRecord('9', first) +
                           ArmyRecord('2', second) + "M tail";
  RunResult run = Extract(save);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "Wrote army3-1.txt.\nWrote army3-2.txt.\n");
  EXPECT_TRUE(SameBytes(ReadFile("army3-1.txt"), first));
  EXPECT_TRUE(SameBytes(ReadFile("army3-2.txt"), second));
  EXPECT_EQ(DirectoryNames(), (Names{"army3-1.txt", "army3-2.txt", "savegame.3"}));
}

TEST_F(ExtractTest, NoValidRecordWritesNothing) {
  RunResult run = Extract("head RMY1 but nothing more ........");
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(DirectoryNames(), Names{"savegame.3"});
}

TEST_F(ExtractTest, OnlyTheSaveNumbersFirstCharacterNamesTheFiles) {
  Extract(ArrangedSave("", {ArmyData("a")}, ""), "12");
  EXPECT_TRUE(FileExists("army1-1.txt"));
}

TEST_F(ExtractTest, TwoDigitArmyNumbersAreWrittenInFull) {
  std::vector<std::string> armies(10, ArmyData("x"));
  RunResult run = Extract(ArrangedSave("", armies, ""));
  EXPECT_NE(run.output.find("Wrote army3-10.txt.\n"), std::string::npos);
  EXPECT_TRUE(SameBytes(ReadFile("army3-10.txt"), ArmyData("x")));
}

TEST_F(ExtractTest, AnEmptyRecordGivesAnEmptyFileAndItsLine) {
  RunResult run = Extract(ArmyRecord('1', ArmyData(""), 0) + std::string(10, '.'));
  EXPECT_EQ(run.output, "Wrote army3-1.txt.\n");
  EXPECT_TRUE(FileExists("army3-1.txt"));
  EXPECT_TRUE(SameBytes(ReadFile("army3-1.txt"), ""));
}

TEST_F(ExtractTest, AnEarlierArmyFileIsReplacedWhole) {
  WriteFile("army3-1.txt", std::string(5000, 'o'));
  Extract(ArrangedSave("h", {ArmyData("new")}, ""));
  EXPECT_TRUE(SameBytes(ReadFile("army3-1.txt"), ArmyData("new")));
}

TEST_F(ExtractTest, RecordsOfAnyLengthPassInPieces) {
  for (std::size_t size : {64512u, 64513u, 65535u}) {
    std::string data = ArmyData(std::string(size - 6, 'd'));
    data[size - 1] = 'e';
    Extract(ArrangedSave("head", {data}, "tail"));
    EXPECT_TRUE(SameBytes(ReadFile("army3-1.txt"), data)) << size;
  }
}

TEST_F(ExtractTest, ARecordPastTheEndKeepsTheBytesThereAreAndWarns) {
  const std::string data = ArmyData("only this");
  RunResult run = Extract("head" + ArmyRecord('1', data, 60000));
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output,
            "Wrote army3-1.txt.\n"
            "Warning: savegame.3 ends 59985 bytes before the end of army 1.\n");
  EXPECT_TRUE(SameBytes(ReadFile("army3-1.txt"), data));
}

TEST_F(ExtractTest, AnArmyFileThatCannotBeWrittenEndsTheRunNamingIt) {
  std::filesystem::create_directory("army3-2.txt");
  WriteFile("army3-1.txt", "earlier");
  RunResult run = Extract(ArrangedSave("h", {ArmyData("1"), ArmyData("2")}, ""));
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, "Wrote army3-1.txt.\n"
                        "Kept the earlier army3-1.txt as army3-1.txt.bak: it "
                        "differed from the army in savegame.3.\n"
                        "army3-2.txt: cannot replace: Is a directory\n");
  EXPECT_TRUE(SameBytes(ReadFile("army3-1.txt"), ArmyData("1")));
  EXPECT_TRUE(SameBytes(ReadFile("army3-1.txt.bak"), "earlier"));
  EXPECT_EQ(DirectoryNames(), (Names{"army3-1.txt", "army3-1.txt.bak",
                                     "army3-2.txt", "savegame.3"}));
}

}  // namespace
}  // namespace vortrane
