// One state of each input per run: a savefile or an army file that another
// program replaces or writes anew while a run reads it, as an autosave of
// the game or an editor does, ends the run with one line, and nothing of
// two states is mixed into what the run writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "armies/armies.h"
#include "driver/driver.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/testing.h"
#include "platform/text.h"
#include "tests/fixture.h"

namespace vortrane {
namespace {

std::vector<std::string> SavedArmies() {
  return {ArmyData("first"), ArmyData("second army"), ArmyData("third, odd"),
          ArmyData("4")};
}

// The save as the game wrote it again: every part of it other, and its
// size too, so that a mixture of the two shows.
std::string AutoSave() {
  return ArrangedSave("the head of the next day's save",
                      {ArmyData("FIRST"), ArmyData("SECOND ARMY, MOVED"),
                       ArmyData("THIRD"), ArmyData("FOURTH")},
                      "tail of the next day");
}

const std::string kNotAnArmy = "notes the player saved over the army file\n";

Files Before() {
  Files files = {{"savegame.3", ArrangedSave("head", SavedArmies(), "tail")},
                 {"savegame.x", "an earlier build"}};
  const std::vector<std::string> edited = {
      ArmyData("first, renamed"), ArmyData("second army"),
      ArmyData("third, odd"), ArmyData("4, stronger")};
  for (std::size_t i = 0; i < edited.size(); ++i) {
    files["army3-" + std::to_string(i + 1) + ".txt"] = edited[i];
  }
  return files;
}

std::string NewBytesOf(const std::string& name) {
  return name == "savegame.3" ? AutoSave() : kNotAnArmy;
}

enum class Mode { kExtract, kBuild, kCheck, kDiff, kInstall };
// Renamed over, the file that a run holds open stays as it was, and the
// next open finds the new one; Windows refuses it while the file is open.
// Written in place, the open file takes the new bytes.
enum class Replacing { kRenamedOver, kWrittenInPlace };

// The file, the open of it (the first is 1) at whose moment it is
// replaced, and how.
struct Replacement {
  std::string file;
  int open;
  OpenMoment moment;
  Replacing how;
};

void Replace(const Replacement& replacement) {
  const std::string& name = replacement.file;
  if (replacement.how == Replacing::kWrittenInPlace) {
    WriteFile(name, NewBytesOf(name));
    return;
  }
  WriteFile(name + ".new", NewBytesOf(name));
  std::filesystem::rename(name + ".new", name);
}

// The mode's run from the save number on, with `replacement`, where given,
// made as the run opens the file.
RunResult RunMode(Mode mode, const Replacement* replacement) {
  return RunInChild(
      [mode, replacement] {
        if (replacement != nullptr) {
          SetInputOpenActionForTesting(
              [r = *replacement, opens = 0](const ByteString& name,
                                            OpenMoment moment) mutable {
                if (name != r.file) return;
                if (moment == OpenMoment::kBefore) ++opens;
                if (opens == r.open && moment == r.moment) Replace(r);
              });
        }
        // As the diff command sets it.
        if (mode == Mode::kDiff) SetTroubleExitCode(2);
        PrepareSave("3");
        if (mode == Mode::kExtract) ExtractArmies();
        if (mode == Mode::kBuild) BuildSave(OffLayout::kRefuse);
        if (mode == Mode::kCheck) CheckBuild();
        if (mode == Mode::kDiff) DiffArmies();
        if (mode == Mode::kInstall) InstallSave(false);
      },
      "");
}

// What the run must do: all of it on the file as it was, where the run
// reads nothing of the new one; else end with the line, whose words say
// whether army files were written before, or that the savefile an install
// was to replace was not.
enum class Outcome {
  kAsOfTheEarlierState,
  kNothingWritten,
  kArmiesWrittenBefore,
  kNotReplaced
};

struct Case {
  const char* what;
  Mode mode;
  Replacement replacement;
  Outcome outcome;
};

constexpr OpenMoment kBefore = OpenMoment::kBefore;
constexpr OpenMoment kOpened = OpenMoment::kOpened;
constexpr Replacing kRenamedOver = Replacing::kRenamedOver;
constexpr Replacing kWrittenInPlace = Replacing::kWrittenInPlace;

// The opens of the savefile: the scan, the classification, then in a build
// the head, the tail and the read-back of each, in an extraction one per
// army, in a diff one for every army; an install's build, then its backup,
// and last the look just before the new save takes the savefile's name. An
// army file is opened for its check, its copy and its read-back; in a diff
// once.
const Case kCases[] = {
    {"a build, the savefile between the scan and the classification",
     Mode::kBuild,
     {"savegame.3", 2, kBefore, kRenamedOver},
     Outcome::kNothingWritten},
    {"a build, the savefile while the scan reads it",
     Mode::kBuild,
     {"savegame.3", 1, kOpened, kWrittenInPlace},
     Outcome::kNothingWritten},
    {"a build, the savefile while it is classified",
     Mode::kBuild,
     {"savegame.3", 2, kOpened, kWrittenInPlace},
     Outcome::kNothingWritten},
    {"a build, the savefile between the classification and the head",
     Mode::kBuild,
     {"savegame.3", 3, kBefore, kRenamedOver},
     Outcome::kNothingWritten},
    {"a build, the savefile while the head is copied",
     Mode::kBuild,
     {"savegame.3", 3, kOpened, kWrittenInPlace},
     Outcome::kNothingWritten},
    {"a build, the savefile between the head and the tail",
     Mode::kBuild,
     {"savegame.3", 4, kBefore, kRenamedOver},
     Outcome::kNothingWritten},
    {"a build, the savefile while the tail is copied",
     Mode::kBuild,
     {"savegame.3", 4, kOpened, kWrittenInPlace},
     Outcome::kNothingWritten},
    {"a build, the savefile between the tail and the read-back",
     Mode::kBuild,
     {"savegame.3", 5, kBefore, kRenamedOver},
     Outcome::kNothingWritten},
    {"a build, the savefile while the head is read back",
     Mode::kBuild,
     {"savegame.3", 5, kOpened, kWrittenInPlace},
     Outcome::kNothingWritten},
    {"a build, the savefile while the tail is read back",
     Mode::kBuild,
     {"savegame.3", 6, kOpened, kWrittenInPlace},
     Outcome::kNothingWritten},
    {"a build, an army file between its check and its copy",
     Mode::kBuild,
     {"army3-2.txt", 2, kBefore, kRenamedOver},
     Outcome::kNothingWritten},
    {"a build, an army file while it is copied",
     Mode::kBuild,
     {"army3-2.txt", 2, kOpened, kWrittenInPlace},
     Outcome::kNothingWritten},
    {"a build, an army file between its copy and its read-back",
     Mode::kBuild,
     {"army3-2.txt", 3, kBefore, kRenamedOver},
     Outcome::kNothingWritten},
    {"a build, an army file while it is read back",
     Mode::kBuild,
     {"army3-2.txt", 3, kOpened, kWrittenInPlace},
     Outcome::kNothingWritten},
    {"a check, the savefile while the head is read back",
     Mode::kCheck,
     {"savegame.3", 5, kOpened, kWrittenInPlace},
     Outcome::kNothingWritten},
    {"an extraction, the savefile between the scan and the classification",
     Mode::kExtract,
     {"savegame.3", 2, kBefore, kRenamedOver},
     Outcome::kNothingWritten},
    {"an extraction, the savefile while it is classified",
     Mode::kExtract,
     {"savegame.3", 2, kOpened, kWrittenInPlace},
     Outcome::kNothingWritten},
    {"an extraction, the savefile before the first army",
     Mode::kExtract,
     {"savegame.3", 3, kBefore, kRenamedOver},
     Outcome::kNothingWritten},
    {"an extraction, the savefile while the first army is copied",
     Mode::kExtract,
     {"savegame.3", 3, kOpened, kWrittenInPlace},
     Outcome::kNothingWritten},
    {"an extraction, the savefile between the first army and the second",
     Mode::kExtract,
     {"savegame.3", 4, kBefore, kRenamedOver},
     Outcome::kArmiesWrittenBefore},
    {"an extraction, the savefile while the second army is copied",
     Mode::kExtract,
     {"savegame.3", 4, kOpened, kWrittenInPlace},
     Outcome::kArmiesWrittenBefore},
    {"a diff, the savefile between the classification and the diff",
     Mode::kDiff,
     {"savegame.3", 3, kBefore, kRenamedOver},
     Outcome::kNothingWritten},
    {"a diff, the savefile while the diff reads the armies",
     Mode::kDiff,
     {"savegame.3", 3, kOpened, kWrittenInPlace},
     Outcome::kNothingWritten},
    {"a diff, an army file while the diff reads it",
     Mode::kDiff,
     {"army3-2.txt", 1, kOpened, kWrittenInPlace},
     Outcome::kNothingWritten},
    {"an install, the savefile between the build and the backup",
     Mode::kInstall,
     {"savegame.3", 7, kBefore, kRenamedOver},
     Outcome::kNotReplaced},
    {"an install, the savefile while it is kept",
     Mode::kInstall,
     {"savegame.3", 7, kOpened, kWrittenInPlace},
     Outcome::kNotReplaced},
#ifndef _WIN32
    // What was read stays as it was.
    {"a build, the savefile renamed over once it is read back",
     Mode::kBuild,
     {"savegame.3", 6, kOpened, kRenamedOver},
     Outcome::kAsOfTheEarlierState},
    {"an extraction, the savefile renamed over once it is opened for what a "
     "build would refuse, its last read",
     Mode::kExtract,
     {"savegame.3", 7, kOpened, kRenamedOver},
     Outcome::kAsOfTheEarlierState},
    {"a diff, the savefile renamed over once the diff has read it",
     Mode::kDiff,
     {"savegame.3", 3, kOpened, kRenamedOver},
     Outcome::kAsOfTheEarlierState},
#endif
};

std::string ChangedLine(const std::string& name, Outcome outcome) {
  const char* after = "";
  switch (outcome) {
    case Outcome::kNothingWritten:
      after = "; nothing was written.";
      break;
    case Outcome::kNotReplaced:
      after =
          ", so it was not replaced; the files written before are from its "
          "earlier state.";
      break;
    default:
      after = "; the army files written before are from its earlier state.";
  }
  return name + ": changed while vortrane read it" + after + " Run it again.";
}

class InputIdentityTest : public ScratchDirTest {};

// Each case runs twice: on the files as they were, and with the file
// replaced in the middle. Nothing here stops on the results of a run: on
// Windows the child that makes a run replays this test up to there
// without them.
TEST_F(InputIdentityTest, AFileReplacedDuringARunIsNeverMixedIn) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string& name = c.replacement.file;
    ReplaceDirectory(Before());
    const RunResult earlier_run = RunMode(c.mode, nullptr);
    Files earlier_after = DirectoryContents();
    earlier_after[name] = NewBytesOf(name);
    Files replaced = Before();
    replaced[name] = NewBytesOf(name);
    ReplaceDirectory(Before());
    const RunResult run = RunMode(c.mode, &c.replacement);
    const Files now = DirectoryContents();

    if (c.outcome == Outcome::kAsOfTheEarlierState) {
      EXPECT_EQ(run.exit_code, earlier_run.exit_code);
      EXPECT_EQ(run.output, earlier_run.output);
      EXPECT_EQ(now, earlier_after);
      continue;
    }
    EXPECT_EQ(run.exit_code, c.mode == Mode::kDiff ? 2 : 1);
    std::vector<std::string> lines = Lines(run.output);
    if (lines.empty()) lines.push_back("<no output>");
    EXPECT_EQ(lines.back(), ChangedLine(name, c.outcome));
    lines.pop_back();
    const std::vector<std::string> earlier_lines = Lines(earlier_run.output);
    EXPECT_TRUE(lines.size() <= earlier_lines.size() &&
                std::equal(lines.begin(), lines.end(), earlier_lines.begin()))
        << run.output;
    if (c.outcome == Outcome::kNothingWritten) {
      EXPECT_EQ(now, replaced);
      continue;
    }
    // The files written before are whole, as of the earlier state; the
    // savefile an install was to replace holds what replaced it.
    EXPECT_NE(now, replaced);
    for (const auto& [file, bytes] : now) {
      const bool as_before = replaced.count(file) && replaced.at(file) == bytes;
      const bool as_written =
          earlier_after.count(file) && earlier_after.at(file) == bytes;
      EXPECT_TRUE(as_before || as_written) << file;
    }
  }
}

// Between two opens of an input, the second finds another file renamed
// over it; while it is open, its close finds it written. Each part of the
// identity is changed alone in one of the cases.
struct Change {
  const char* what;
  void (*change)();
  bool while_open;
  std::string output;
};

void WriteInPlace() { WriteFile("savegame.3", "saved again"); }

void WriteInPlaceToTheSameSize() {
  const auto written = std::filesystem::last_write_time("savegame.3");
  WriteFile("savegame.3", "OLD BYTES");
  std::filesystem::last_write_time("savegame.3",
                                   written + std::chrono::seconds(10));
}

void RenameACopyOver() {
  std::filesystem::copy_file("savegame.3", "copy");
  std::filesystem::last_write_time(
      "copy", std::filesystem::last_write_time("savegame.3"));
  std::filesystem::rename("copy", "savegame.3");
}

const std::string kChanged =
    ChangedLine("savegame.3", Outcome::kNothingWritten) + "\n";

const Change kChanges[] = {
    {"nothing", [] {}, true, "closed\nopened\n"},
    {"written in place", WriteInPlace, true, kChanged},
    {"written in place to the same size", WriteInPlaceToTheSameSize, true,
     kChanged},
    {"a copy with the same time renamed over", RenameACopyOver, false,
     "closed\n" + kChanged},
};

TEST_F(InputIdentityTest, ACloseFindsAWriteAndAnOpenAReplacement) {
  for (const Change& c : kChanges) {
    SCOPED_TRACE(c.what);
    WriteFile("savegame.3", "old bytes");
    const RunResult run = RunInChild(
        [&c] {
          BeginRun();
          const FileHandle save = OpenInput("savegame.3");
          if (c.while_open) c.change();
          CloseFile(save);
          WriteLine("closed");
          if (!c.while_open) c.change();
          CloseFile(OpenInput("savegame.3"));
          WriteLine("opened");
        },
        "");
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.exit_code, c.output.ends_with("opened\n") ? 0 : 1);
  }
}

// The game may write its save in place: a read that finds the file ended
// early names the change, not a short file.
TEST_F(InputIdentityTest, AnInputCutShortWhileOpenIsNamedAsChanged) {
  WriteFile("savegame.3", std::string(100, 's'));
  const RunResult run = RunInChild(
      [] {
        BeginRun();
        const FileHandle save = OpenInput("savegame.3");
        std::filesystem::resize_file("savegame.3", 50);
        std::uint8_t bytes[100];
        ReadExactly(save, bytes, sizeof bytes);
      },
      "");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output,
            ChangedLine("savegame.3", Outcome::kNothingWritten) + "\n");
}

#ifndef _WIN32
// An army file found only in other letter case is the one the whole build
// reads: a file of the exact name made between the check of it and its
// copy is not taken in its place.
TEST_F(InputIdentityTest, AnArmyFileInOtherCaseStaysTheOneRead) {
  Files files = Before();
  files["ARMY3-2.TXT"] = files.at("army3-2.txt") + "edited\r\n";
  files.erase("army3-2.txt");
  ReplaceDirectory(files);
  const RunResult run = RunInChild(
      [] {
        SetInputOpenActionForTesting(
            [opens = 0](const ByteString& name, OpenMoment moment) mutable {
              if (name != "ARMY3-2.TXT" || moment != OpenMoment::kOpened)
                return;
              if (++opens == 1) WriteFile("army3-2.txt", kNotAnArmy);
            });
        PrepareSave("3");
        BuildSave(OffLayout::kRefuse);
      },
      "");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  std::vector<std::string> armies;
  for (int i = 1; i <= 4; ++i) {
    armies.push_back(i == 2 ? files.at("ARMY3-2.TXT")
                            : files.at("army3-" + std::to_string(i) + ".txt"));
  }
  EXPECT_TRUE(
      SameBytes(ReadFile("savegame.x"), ArrangedSave("head", armies, "tail")));
}
#endif

// Each run takes the savefile as it is when the run begins, however many
// runs one process makes, as the fuzz target's do.
TEST_F(InputIdentityTest, EachRunTakesTheSavefileAsItIsThen) {
  const RunResult run = RunInChild(
      [] {
        SetEndProgramThrowsForTesting(true);
        for (const std::string& save :
             {Before().at("savegame.3"), AutoSave()}) {
          WriteFile("savegame.new", save);
          std::filesystem::rename("savegame.new", "savegame.3");
          NameSave("3");
          try {
            RunOnSave([] { return Work::kShow; });
          } catch (const ProgramEnded& ended) {
            WriteLine("ended with " + std::to_string(ended.code));
          }
        }
        SetEndProgramThrowsForTesting(false);
      },
      "");
  const std::vector<std::string> lines = Lines(run.output);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "ended with 0"), 2)
      << run.output;
  EXPECT_EQ(run.exit_code, 0);
}

}  // namespace
}  // namespace vortrane
