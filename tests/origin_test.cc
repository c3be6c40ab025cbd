// The origin note beside the army files: what an extraction and a build
// write into it, and the warnings a build gives from it, over the player's
// usual loop and the mistakes it is there for.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fixture.h"

namespace vortrane {
namespace {

const char kFirstLine[] =
    "vortrane notes here where each army file came from, so that a build "
    "warns of army files of another save or of an older state of this one. "
    "Deleting this file only silences those warnings.\n";

// The note's checksum, 64-bit FNV-1a, in its 16 hexadecimal digits.
std::string Sum(std::string_view bytes) {
  std::uint64_t hash = 0xCBF29CE484222325;
  for (unsigned char byte : bytes) hash = (hash ^ byte) * 0x100000001B3;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx",
                static_cast<unsigned long long>(hash));
  return text;
}

std::vector<std::string> Armies(std::string_view mark) {
  std::vector<std::string> armies;
  for (int i = 1; i <= 4; ++i) {
    armies.push_back(ArmyData(std::string(mark) + " army " +
                              std::to_string(i) + "\r\n"));
  }
  return armies;
}

std::string SaveOf(const std::vector<std::string>& armies) {
  return ArrangedSave("head", armies, "tail");
}

// The warnings a build gives that come from the note.
std::string OriginWarnings(const std::string& errors) {
  std::string found;
  std::size_t start = 0;
  for (std::size_t end; (end = errors.find('\n', start)) != std::string::npos;
       start = end + 1) {
    const std::string line = errors.substr(start, end - start + 1);
    if (line.find(" came from ") != std::string::npos) found += line;
  }
  return found;
}

class OriginTest : public ScratchDirTest {};

TEST_F(OriginTest, AnExtractionNotesEachArmyFileAndKeepsTheOtherLines) {
  const std::vector<std::string> armies = Armies("first");
  WriteFile("savegame.3", SaveOf(armies));
  WriteFile("army3-origin.txt",
            std::string(kFirstLine) +
                "army3-7.txt savegame.33 0123456789abcdef -\n"
                "army3-2.txt savegame.3 0123456789abcdef fedcba9876543210\n"
                "a line the tool did not write\n"
                "army3-9.txt savegame.3 not-a-checksum -\n");
  ASSERT_EQ(RunToolWith({"extract", "3"}).exit_code, 0);
  std::string expected = kFirstLine;
  for (int i = 1; i <= 4; ++i) {
    expected += "army3-" + std::to_string(i) + ".txt savegame.3 " +
                Sum(armies[i - 1]) + " -\n";
  }
  expected += "army3-7.txt savegame.33 0123456789abcdef -\n";
  EXPECT_EQ(ReadFile("army3-origin.txt"), expected);
}

// Extract, edit, build, copy savegame.x over the save, edit, build, edit,
// build: nothing to warn of, and each build notes what it used.
TEST_F(OriginTest, ThePlayersLoopWarnsOfNothing) {
  WriteFile("savegame.3", SaveOf(Armies("first")));
  ASSERT_EQ(RunToolWith({"extract", "3"}).exit_code, 0);
  const std::vector<std::string> edits = {"one", "two", "three"};
  for (std::size_t i = 0; i < edits.size(); ++i) {
    WriteFile("army3-2.txt", ArmyData(edits[i] + "\r\n"));
    RunResult run = RunToolWith({"build", "3"});
    EXPECT_EQ(run.exit_code, 0) << edits[i];
    EXPECT_EQ(run.errors, "") << edits[i];
    if (i == 0) WriteFile("savegame.3", ReadFile("savegame.x"));
  }
  EXPECT_NE(ReadFile("army3-origin.txt")
                .find("army3-2.txt savegame.3 " +
                      Sum(ArmyData("one\r\n")) + " " +
                      Sum(ArmyData("three\r\n")) + "\n"),
            std::string::npos)
      << ReadFile("army3-origin.txt");
}

// Extract, edit, install, edit, install, ...: the save each install puts
// in place is the one its note speaks of, so the next install neither
// warns nor is refused.
TEST_F(OriginTest, TheInstallLoopWarnsOfNothing) {
  WriteFile("savegame.3", SaveOf(Armies("first")));
  ASSERT_EQ(RunToolWith({"extract", "3"}).exit_code, 0);
  std::vector<std::string> armies = Armies("first");
  for (const char* edit : {"one", "two", "three"}) {
    armies[1] = ArmyData(std::string(edit) + "\r\n");
    WriteFile("army3-2.txt", armies[1]);
    RunResult run = RunToolWith({"install", "3"});
    EXPECT_EQ(run.exit_code, 0) << edit;
    EXPECT_EQ(run.errors, "") << edit;
    EXPECT_EQ(ReadFile("savegame.3"), SaveOf(armies)) << edit;
  }
}

// Saves 1 and 15 share their army files.
TEST_F(OriginTest, ArmyFilesOfAnotherSaveWarnAndLeaveTheirLines) {
  WriteFile("savegame.1", SaveOf(Armies("one")));
  WriteFile("savegame.15", SaveOf(Armies("fifteen")));
  ASSERT_EQ(RunToolWith({"extract", "15"}).exit_code, 0);
  const std::string note = ReadFile("army1-origin.txt");
  for (const char* command : {"check", "build"}) {
    RunResult run = RunToolWith({command, "1"});
    EXPECT_EQ(run.exit_code, 0) << command;
    std::string expected;
    for (int i = 1; i <= 4; ++i) {
      const std::string n = std::to_string(i);
      expected += "Warning: army1-" + n +
                  ".txt came from savegame.15, not from savegame.1: "
                  "savegame.x holds its text in place of army " +
                  n + " of savegame.1.\n";
    }
    EXPECT_EQ(OriginWarnings(run.errors), expected) << command;
    EXPECT_EQ(ReadFile("army1-origin.txt"), note) << command;
  }
  // Right after its army's Reading line, before the other warnings.
  WriteFile("army1-1.txt", ArmyData("fifteen army 1\n"));
  RunResult dialogue = RunTool("\n1\nb\n");
  EXPECT_NE(dialogue.output.find(
                "Reading  ARMY1-1\nWarning: army1-1.txt came from savegame.15, "
                "not from savegame.1: savegame.x holds its text in place of "
                "army 1 of savegame.1.\nWarning: army1-1.txt ends lines with LF"),
            std::string::npos)
      << dialogue.output;
}

// The game saved again while the player edited: army 2 of the save is now
// neither the army extracted nor the text built.
TEST_F(OriginTest, ASavefileChangedSinceWarnsAtEveryBuildUntilExtracted) {
  std::vector<std::string> armies = Armies("first");
  WriteFile("savegame.3", SaveOf(armies));
  ASSERT_EQ(RunToolWith({"extract", "3"}).exit_code, 0);
  armies[1] = ArmyData("the game's next save\r\n");
  WriteFile("savegame.3", SaveOf(armies));
  const std::string warning =
      "Warning: savegame.3 has changed since army3-2.txt came from it (the "
      "game may have saved again, or a backup was put back): savegame.x "
      "holds the army file's text, not army 2 as savegame.3 holds it now.\n";
  for (int build = 0; build < 2; ++build) {
    RunResult run = RunToolWith({"build", "3"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.errors, warning);
  }
  ASSERT_EQ(RunToolWith({"extract", "3"}).exit_code, 0);
  EXPECT_EQ(RunToolWith({"build", "3"}).errors, "");
}

// A file equal to the army as the save holds it now never warns, whatever
// the note says; a note that is missing or unreadable stops nothing.
TEST_F(OriginTest, NothingWarnsWhereTheNoteCannotMatter) {
  const std::vector<std::string> armies = Armies("first");
  WriteFile("savegame.3", SaveOf(armies));
  for (std::size_t i = 0; i < 4; ++i) {
    WriteFile("army3-" + std::to_string(i + 1) + ".txt", armies[i]);
  }
  WriteFile("army3-origin.txt",
            std::string(kFirstLine) +
                "army3-1.txt savegame.9 0123456789abcdef -\n");
  EXPECT_EQ(RunToolWith({"build", "3"}).errors, "");
  WriteFile("army3-2.txt", ArmyData("edited"));
  for (const std::string& note :
       {std::string(), std::string("\xFF\xFE garbage\n"),
        std::string("army3-2.txt savegame.9 0123456789abcdef -")}) {
    WriteFile("army3-origin.txt", note);
    RunResult run = RunToolWith({"build", "3"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.errors, "");
  }
  std::remove("army3-origin.txt");
  EXPECT_EQ(RunToolWith({"build", "3"}).exit_code, 0);
}

TEST_F(OriginTest, CheckWritesNoNote) {
  WriteFile("savegame.3", SaveOf(Armies("first")));
  ASSERT_EQ(RunToolWith({"extract", "3"}).exit_code, 0);
  const std::string note = ReadFile("army3-origin.txt");
  WriteFile("army3-1.txt", ArmyData("edited"));
  EXPECT_EQ(RunToolWith({"check", "3"}).exit_code, 0);
  EXPECT_EQ(ReadFile("army3-origin.txt"), note);
}

// The files the run was for are in place when the note fails.
TEST_F(OriginTest, ANoteThatCannotBeWrittenFailsTheRunAfterItsFiles) {
  const std::vector<std::string> armies = Armies("first");
  WriteFile("savegame.3", SaveOf(armies));
  ASSERT_TRUE(std::filesystem::create_directory("army3-origin.txt"));
  RunResult extract = RunToolWith({"extract", "3"});
  EXPECT_EQ(extract.exit_code, 1);
  EXPECT_NE(extract.errors.find("army3-origin.txt: "), std::string::npos);
  EXPECT_TRUE(SameBytes(ReadFile("army3-4.txt"), armies[3]));
  RunResult build = RunToolWith({"build", "3"});
  EXPECT_EQ(build.exit_code, 1);
  EXPECT_NE(build.errors.find("army3-origin.txt: "), std::string::npos);
  EXPECT_TRUE(SameBytes(ReadFile("savegame.x"), SaveOf(armies)));
}

// The armies from the fifth on are warned of and noted as the first four:
// the game saved again with armies 5 and 7 changed, the player edited
// army 5, and army 6 has no file, so that its line stays as it was.
TEST_F(OriginTest, TheArmiesFromTheFifthOnAreWarnedOfAndNoted) {
  std::vector<std::string> armies = Armies("first");
  for (const char* text : {"fifth", "sixth", "seventh"}) {
    armies.push_back(ArmyData(text));
  }
  WriteFile("savegame.3", ArrangedSave("head", armies, "tail"));
  ASSERT_EQ(RunToolWith({"extract", "3"}).exit_code, 0);
  const std::string extracted = ReadFile("army3-origin.txt");
  armies[4] = ArmyData("fifth, saved again");
  armies[6] = ArmyData("seventh, saved again");
  WriteFile("savegame.3", ArrangedSave("head", armies, "tail"));
  WriteFile("army3-5.txt", ArmyData("fifth, edited"));
  std::remove("army3-6.txt");
  RunResult dialogue = RunTool("\n3\nb\n");
  EXPECT_NE(dialogue.output.find(
                "Reading  ARMY3-5\nWarning: savegame.3 has changed since "
                "army3-5.txt came from it"),
            std::string::npos)
      << dialogue.output;
  EXPECT_NE(dialogue.output.find(
                "Reading  ARMY3-7\nWarning: savegame.3 has changed since "
                "army3-7.txt came from it"),
            std::string::npos)
      << dialogue.output;
  std::string note = kFirstLine;
  for (int i = 1; i <= 4; ++i) {
    note += "army3-" + std::to_string(i) + ".txt savegame.3 " +
            Sum(armies[i - 1]) + " " + Sum(armies[i - 1]) + "\n";
  }
  for (const char* line : {"army3-5.txt", "army3-6.txt", "army3-7.txt"}) {
    const std::size_t at = extracted.find(line);
    note += extracted.substr(at, extracted.find('\n', at) + 1 - at);
  }
  EXPECT_EQ(ReadFile("army3-origin.txt"), note);
}

// An army file from the fifth on used for this savefile is noted as the
// text built, so that the next build, after savegame.x is copied over the
// save, warns of nothing.
TEST_F(OriginTest, TheLoopWarnsOfNothingFromTheFifthOn) {
  std::vector<std::string> armies = Armies("first");
  armies.push_back(ArmyData("fifth"));
  WriteFile("savegame.3", ArrangedSave("head", armies, "tail"));
  ASSERT_EQ(RunToolWith({"extract", "3"}).exit_code, 0);
  for (const char* edit : {"one", "two"}) {
    WriteFile("army3-5.txt", ArmyData(edit));
    RunResult run = RunToolWith({"build", "3"});
    EXPECT_EQ(run.exit_code, 0) << edit;
    EXPECT_EQ(run.errors, "") << edit;
    WriteFile("savegame.3", ReadFile("savegame.x"));
  }
  EXPECT_NE(ReadFile("army3-origin.txt")
                .find("army3-5.txt savegame.3 " + Sum(ArmyData("one")) + " " +
                      Sum(ArmyData("two")) + "\n"),
            std::string::npos)
      << ReadFile("army3-origin.txt");
}

}  // namespace
}  // namespace vortrane
