// The sample savefile that ships with the tool, so that it can be tried
// without a game: built here, and checked to make a clean round trip.
//
// To write the sample anew after changing it here:
//   VORTRANE_WRITE_SAMPLE=1 build/tests/vortrane_tests --gtest_filter='Sample*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fixture.h"

namespace vortrane {
namespace {

const std::string kSamplePath =
    std::string(VORTRANE_SOURCE_DIR) + "/sample/savegame.3";

std::string Padded(std::string text, std::size_t size, char pad) {
  text.resize(size, pad);
  return text;
}

// Whatever the game keeps before its armies; the catalogue reads the
// mission name at 20 and the money at 240.
std::string SampleHead() {
  std::string head = Padded("Sample save 3", 20, '\0');
  head += Padded("The Ford at Harrowmere", 32, '\0');
  for (int i = 0; i < 188; ++i) head.push_back(static_cast<char>(i * 7 % 61));
  head += Le16(1500);
  return head + std::string(58, '\0');
}

std::vector<std::string> SampleArmies() {
  return {
      ArmyData("NARIES]\r\nName=Grey Company\r\nLeader=Oswin\r\n"
               "Unit=Pikemen\t12\t80\r\nUnit=Crossbowmen\t8\t65\r\n"
               "Item=Amulet of Warding\r\n"),
      ArmyData("NARIES]\r\nName=Black Avengers\r\nLeader=Hedda\r\n"
               "Unit=Knights\t6\t95\r\n"),
      ArmyData("NARIES]\r\nName=Rijksguard\r\nLeader=Pieter\r\n"
               "Unit=Halberdiers\t10\t70\r\nUnit=Archers\t9\t60\r\n"),
      ArmyData("NARIES]\r\nName=Reserve\r\n"),
  };
}

std::string SampleSave() {
  return ArrangedSave(SampleHead(), SampleArmies(),
                      "ISSION\r\nTurn=14\r\nWeather=rain\r\n");
}

TEST(Sample, TheShippedSampleIsTheOneBuiltHere) {
  if (std::getenv("VORTRANE_WRITE_SAMPLE") != nullptr) {
    std::filesystem::create_directories(
        std::filesystem::path(kSamplePath).parent_path());
    WriteFile(kSamplePath, SampleSave());
  }
  EXPECT_TRUE(SameBytes(ReadFile(kSamplePath), SampleSave()));
}

class SampleRun : public ScratchDirTest {};

TEST_F(SampleRun, ExtractThenBuildGivesTheSampleBack) {
  WriteFile("savegame.3", ReadFile(kSamplePath));
  RunResult extract = RunTool("\n3\ne\n");
  ASSERT_EQ(extract.exit_code, 0) << extract.output;
  EXPECT_NE(extract.output.find("     savegame.3 ->  The Ford at Harrowmere"),
            std::string::npos);
  EXPECT_TRUE(SameBytes(ReadFile("army3-2.txt"), SampleArmies()[1]));
  RunResult build = RunTool("\n3\nb\n");
  ASSERT_EQ(build.exit_code, 0) << build.output;
  EXPECT_TRUE(SameBytes(ReadFile("savegame.x"), SampleSave()));
}

}  // namespace
}  // namespace vortrane
