// Whole runs of the tool in a scratch directory with piped answers: the
// dialogue, the files, and every end of the run.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/driver.h"
#include "platform/testing.h"
#include "tests/fixture.h"

namespace vortrane {
namespace {

using Names = std::vector<std::string>;

// Has to match the tool's prompt byte for byte, since FromSavePrompt searches for it. It ends
// without a newline, and piped answers are not echoed, so the next prompt or message follows
// directly on the same line in the expected output.
constexpr char kSavePrompt[] =
    "Which Savefile do you want to modify? Enter the number in the file "
    "extension: ";
constexpr char kModePrompt[] = "Build save or extract armies? (b/e): ";

// The dialogue from the save prompt on; the opening screen comes before it.
std::string FromSavePrompt(const std::string& output) {
  const std::size_t start = output.find(kSavePrompt);
  // Without the marker a missing prompt would make substr throw at npos; with it the comparison
  // fails and shows what is wrong.
  return start == std::string::npos ? "<no save prompt>" : output.substr(start);
}

// Element i belongs in army file i + 1. Each call builds a new vector, so a test can edit its copy
// and still compare with the unedited armies.
std::vector<std::string> Armies() {
  return {ArmyData("Black Avengers"), ArmyData("Rijksguard\tx"),
          ArmyData("third"), ArmyData("fourth")};
}

class RunTest : public ScratchDirTest {};

// The first newline of the answers gets past the opening screen; the save number and the mode
// follow.
TEST_F(RunTest, ExtractThenBuildAfterAnEdit) {
  const std::string save = ArrangedSave(std::string(300, 'h'), Armies(), "tail");
  WriteFile("savegame.3", save);
  RunResult extract = RunTool("\n3\ne\n");
  EXPECT_EQ(extract.exit_code, 0);
  EXPECT_EQ(FromSavePrompt(extract.output),
            std::string(kSavePrompt) + kModePrompt +
                "Wrote army3-1.txt.\nWrote army3-2.txt.\nWrote army3-3.txt.\n"
                "Wrote army3-4.txt.\n");
  EXPECT_TRUE(SameBytes(ReadFile("army3-2.txt"), Armies()[1]));

  std::vector<std::string> edited = Armies();
  // Makes the first army 9 bytes longer, so the built save has to take in an army of another size
  // than the one extracted.
  edited[0] += " and more";
  WriteFile("army3-1.txt", edited[0]);
  RunResult build = RunTool("\n3\nb\n");
  EXPECT_EQ(build.exit_code, 0);
  EXPECT_EQ(FromSavePrompt(build.output),
            std::string(kSavePrompt) + kModePrompt +
                "Reading  ARMY3-1\nReading  ARMY3-2\nReading  ARMY3-3\n"
                "Reading  ARMY3-4\n");
  EXPECT_TRUE(SameBytes(ReadFile("savegame.x"), ArrangedSave(std::string(300, 'h'), edited, "tail")));
  // A build writes its result to savegame.x and must leave the save it read alone.
  EXPECT_TRUE(SameBytes(ReadFile("savegame.3"), save));
}

TEST_F(RunTest, AnInvalidSaveNumberEndsTheRunWithItsMessage) {
  // Nothing, blanks alone, a digit with a letter behind it, and a minus sign after the "$". An
  // answer refused here still ends with exit code 0, unlike a savefile that is missing.
  for (const char* answer : {"\n\n", "\n \t \n", "\n3x\n", "\n$-1\n"}) {
    RunResult run = RunTool(answer);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(FromSavePrompt(run.output),
              std::string(kSavePrompt) + "Come on, cut the crap ...\n");
  }
  EXPECT_EQ(DirectoryNames(), Names{});
}

TEST_F(RunTest, TheTypedTextNotItsValueNamesTheFiles) {
  WriteFile("savegame.12", ArrangedSave("h", Armies(), "t"));
  RunTool("\n  12\t\ne\n");
  EXPECT_TRUE(FileExists("army1-4.txt"));
  WriteFile("savegame.$1f", ArrangedSave("h", Armies(), "t"));
  RunTool("\n$1f\nextract\n");
  EXPECT_TRUE(FileExists("army$-1.txt"));
}

TEST_F(RunTest, AMissingSavefileEndsTheRunBeforeTheModePrompt) {
  RunResult run = RunTool("\n4\ne\n");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(FromSavePrompt(run.output),
            std::string(kSavePrompt) +
                "savegame.4: cannot open: No such file or directory\n");
  EXPECT_EQ(DirectoryNames(), Names{});
}

TEST_F(RunTest, AnUpperCaseSavefileAndArmyFilesAreFound) {
  const std::string save = ArrangedSave("h", Armies(), "t");
  WriteFile("SAVEGAME.3", save);
#ifndef _WIN32
  // On Windows the two names are one file.
  WriteFile("Savegame.3", "not this one: SAVEGAME.3 comes first");
#endif
  RunResult extract = RunTool("\n3\ne\n");
  EXPECT_EQ(extract.exit_code, 0);
  EXPECT_TRUE(SameBytes(ReadFile("army3-1.txt"), Armies()[0]));
  for (int i = 1; i <= 4; ++i) {
    const std::string name = "army3-" + std::to_string(i) + ".txt";
    const std::string army = ReadFile(name);
    // Removed before the upper-case name is written: where both names are one file, the other
    // order would delete the army just written. Elsewhere it leaves the build only the upper-case
    // name to find.
    std::filesystem::remove(name);
    WriteFile("ARMY3-" + std::to_string(i) + ".TXT", army);
  }
  RunResult build = RunTool("\n3\nb\n");
  EXPECT_EQ(build.exit_code, 0);
  EXPECT_TRUE(SameBytes(ReadFile("savegame.x"), save));
}

TEST_F(RunTest, ABuildThatMustBeRefusedLeavesNoFileBehind) {
  WriteFile("savegame.3", ArrangedSave("h", Armies(), "t"));
  RunResult run = RunTool("\n3\nB\n");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(FromSavePrompt(run.output),
            std::string(kSavePrompt) + kModePrompt +
                "army3-1.txt: cannot open: No such file or directory; run "
                "'vortrane extract 3' first.\n");
  EXPECT_EQ(DirectoryNames(), Names{"savegame.3"});
}

// Every mode answer without a "b" extracts, so a player who means to leave
// extracts over the army files just edited: the edit must survive.
TEST_F(RunTest, AnExtractionAnsweredByMistakeKeepsTheEdit) {
  const std::string save = ArrangedSave("h", Armies(), "t");
  // The last answer is empty, so the input ends at the mode prompt; that extracts too.
  for (const char* answer : {"\n", "q\n", "quit\n", "n\n", ""}) {
    SCOPED_TRACE(std::string("mode answer ") + answer);
    WriteFile("savegame.3", save);
    // Brings all four army files in line with the save, so that army3-2.txt is the only one that
    // differs in the second run.
    RunTool("\n3\ne\n");
    WriteFile("army3-2.txt", ArmyData("Rijksguard, edited"));
    RunResult run = RunTool(std::string("\n3\n") + answer);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(FromSavePrompt(run.output),
              std::string(kSavePrompt) + kModePrompt +
                  "Wrote army3-1.txt.\nWrote army3-2.txt.\n"
                  "Kept the earlier army3-2.txt as army3-2.txt.bak: it "
                  "differed from the army in savegame.3.\n"
                  "Wrote army3-3.txt.\nWrote army3-4.txt.\n");
    EXPECT_TRUE(SameBytes(ReadFile("army3-2.txt.bak"),
                          ArmyData("Rijksguard, edited")));
    // Frees the name, so that the next round has to make its own kept copy.
    std::filesystem::remove("army3-2.txt.bak");
  }
}

TEST_F(RunTest, SavesThatShareArmyFilesKeepEachOthersEdits) {
  WriteFile("savegame.1", ArrangedSave("h", Armies(), "t"));
  std::vector<std::string> others = Armies();
  others[0] = ArmyData("the tenth save's own");
  // Numbers 1 and 10 start with the same character, so both saves extract to army1-1.txt through
  // army1-4.txt.
  WriteFile("savegame.10", ArrangedSave("h", others, "t"));
  RunTool("\n1\ne\n");
  WriteFile("army1-1.txt", ArmyData("Black Avengers, edited"));
  RunResult run = RunTool("\n10\ne\n");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(SameBytes(ReadFile("army1-1.txt"), others[0]));
  EXPECT_TRUE(SameBytes(ReadFile("army1-1.txt.bak"),
                        ArmyData("Black Avengers, edited")));
  // The other three are the same in both saves.
  EXPECT_FALSE(FileExists("army1-2.txt.bak"));
}

TEST_F(RunTest, TooLittleMemoryForTheWorkBufferEndsTheRunWithALine) {
  WriteFile("savegame.3", ArrangedSave("h", Armies(), "t"));
  // One below the 64528 that suffices further down, so the two runs together pin the exact limit.
  // It is set before the child starts, and the run ends before the mode prompt.
  SetLargestFreeBlockForTesting(64527);
  RunResult low = RunInChild(RunVortrane, "\n3\ne\n");
  EXPECT_EQ(low.exit_code, 1);
  EXPECT_EQ(FromSavePrompt(low.output),
            std::string(kSavePrompt) +
                "vortrane: not enough memory for the work buffer; nothing "
                "was written.\n");
  EXPECT_EQ(DirectoryNames(), Names{"savegame.3"});

  SetLargestFreeBlockForTesting(64528);
  RunResult enough = RunInChild(RunVortrane, "\n3\ne\n");
  EXPECT_EQ(enough.exit_code, 0);
  EXPECT_TRUE(FileExists("army3-4.txt"));
}

}  // namespace
}  // namespace vortrane
