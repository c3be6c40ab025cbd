// check is the build with its output thrown away: the same verdict, the
// same lines, and not a byte changed anywhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fixture.h"

namespace vortrane {
namespace {

// Every file under the current directory with its bytes (TreeContents).
using Snapshot = Files;

// Army 2's file is written as bare text, without ArmyData around it, so both commands must refuse
// it and exit with 1.
void ArmyFileWithoutMark() {
  FourArmySave();
  WriteArmyFiles("3-", SceneArmies());
  WriteFile("army3-2.txt", "Rijksguard");
}

struct CheckCase {
  Scene scene;
  int exit_code;
};
void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.scene.name; }

class Check : public ScratchDirTest,
              public ::testing::WithParamInterface<CheckCase> {};

TEST_P(Check, GivesTheBuildsVerdictAndLeavesEveryFileAsItWas) {
  GetParam().scene.make();
  RunResult build = RunToolWith({"build", "3"});
  ClearDirectory();
  // The build may have left a savegame.x behind, so the scene is made anew: the check has to start
  // from the files the build started from, and the snapshot must hold none of the build's output.
  GetParam().scene.make();
  const Snapshot before = TreeContents();
  RunResult check = RunToolWith({"check", "3"});
  EXPECT_EQ(check.exit_code, GetParam().exit_code);
  EXPECT_EQ(build.exit_code, GetParam().exit_code);
  EXPECT_EQ(check.errors, build.errors);
  // A check that passes adds this line behind the build's own output; a refused one adds nothing.
  const std::string passed =
      GetParam().exit_code == 0
          ? "A build would write savegame.x; nothing was written.\n"
          : "";
  EXPECT_EQ(check.output, build.output + passed);
  EXPECT_EQ(TreeContents(), before);
}

void ArmyFileTooLong() {
  FourArmySave();
  WriteArmyFiles("3-", SceneArmies());
  // 65530 characters and the 6 bytes ArmyData adds come to 65536, more than an army file may hold.
  WriteFile("army3-2.txt", ArmyData(std::string(65530, 'x')));
}

void FourthArmyPastTheEnd() {
  std::string save =
      ArrangedSave("h", {ArmyData("1"), ArmyData("2"), ArmyData("3")}, "");
  save.pop_back();
  // The record gives a length of 500 for far fewer bytes, and the save ends right behind it.
  save += ArmyRecord('4', ArmyData("4"), 500);
  WriteFile("savegame.3", save);
  WriteArmyFiles("3-", SceneArmies());
}

void DirectoryInTheWay() {
  FourArmySave();
  WriteArmyFiles("3-", SceneArmies());
  // A directory holds the output's name, so the build fails there, and the check has to report the
  // same while leaving the directory as it is.
  std::filesystem::create_directory("savegame.x");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Check,
    ::testing::Values(
        CheckCase{{"sound", FourArmySaveEdited}, 0},
        CheckCase{{"beyond_the_fourth", SixArmySaveAsExtracted}, 0},
        CheckCase{{"editor_damage", EditorDamagedArmyFiles}, 0},
        CheckCase{{"army_file_without_mark", ArmyFileWithoutMark}, 1},
        CheckCase{{"three_armies", ThreeArmySave}, 1},
        CheckCase{{"directory_in_the_way", DirectoryInTheWay}, 1},
        CheckCase{{"missing_army_file", MissingArmyFile}, 1},
        CheckCase{{"army_file_too_long", ArmyFileTooLong}, 1},
        CheckCase{{"fourth_past_the_end", FourthArmyPastTheEnd}, 1}),
    [](const auto& test) { return std::string(test.param.scene.name); });

}  // namespace
}  // namespace vortrane
