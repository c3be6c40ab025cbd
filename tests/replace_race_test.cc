// Another program that writes a file at the last moment of a run that is
// replacing it, once the run's new file is flushed: the game saving again,
// an editor saving an army file. The run replaces nothing it did not read,
// ends with one line, and what the other program wrote stays.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "armies/armies.h"
#include "platform/memory.h"
#include "platform/testing.h"
#include "platform/text.h"
#include "tests/fixture.h"

namespace vortrane {
namespace {

std::vector<std::string> Armies() {
  return {ArmyData("first"), ArmyData("second"), ArmyData("third"),
          ArmyData("fourth")};
}

const std::string kNote = "army3-origin.txt";

// The files before the run; `absent` is left out.
Files Before(const std::string& absent) {
  Files files = {{"savegame.3", ArrangedSave("head", Armies(), "tail")},
                 {kNote, "an older note\n"}};
  std::vector<std::string> edited = Armies();
  edited[0] = ArmyData("first, renamed");
  for (std::size_t i = 0; i < edited.size(); ++i) {
    files["army3-" + std::to_string(i + 1) + ".txt"] = edited[i];
  }
  // The army file that an extraction replaces is as extracted, so that no
  // kept copy of it is made.
  files["army3-2.txt"] = Armies()[1];
  files.erase(absent);
  return files;
}

enum class Mode { kExtract, kBuild, kInstall, kRestore };
enum class Writing { kRenamedOver, kInPlace, kCreated };

void Write(const std::string& name, const std::string& bytes, Writing how) {
  if (how == Writing::kRenamedOver) {
    WriteFile(name + ".new", bytes);
    std::filesystem::rename(name + ".new", name);
  } else {
    WriteFile(name, bytes);
  }
}

struct RaceCase {
  const char* what;
  Mode mode;
  std::string file;
  Writing how;
  // How often it writes again once the run's file has taken the name,
  // each time by rename: the newest must win, the first write kept beside
  // it.
  int again = 0;
};
void PrintTo(const RaceCase& c, std::ostream* out) { *out << c.what; }

// What the run's last line says stands.
std::string Clause(const RaceCase& c) {
  if (c.file == "savegame.3") {
    return "the files written before are from its earlier state. Run it again";
  }
  if (c.file != kNote) return "run it again";
  switch (c.mode) {
    case Mode::kExtract:
      return "the army files are written";
    case Mode::kBuild:
      return "savegame.x is written";
    default:
      return "savegame.3 is as it was";
  }
}

// The other program's bytes: of another size than anything the run writes.
std::string Theirs(int which) {
  return "written by another program, " + std::string(which, '!') + "\n";
}

RunResult RunRacing(const RaceCase& c) {
  return RunInChild(
      [&c] {
        SetCommitActionForTesting(
            [&c, writes = 0](const ByteString& name,
                             CommitMoment moment) mutable {
              if (name != c.file) return;
              if (moment == CommitMoment::kBefore) {
                Write(name, Theirs(++writes), c.how);
              } else if (writes <= c.again) {
                Write(name, Theirs(++writes), Writing::kRenamedOver);
              }
            });
        if (c.mode == Mode::kRestore) {
          // A restore reads no army; its savefile may be missing.
          SaveName = "savegame.3";
          WorkBuffer = AllocateBlock(WorkBufferSize);
          RestoreBackup(1);
          return;
        }
        PrepareSave("3");
        if (c.mode == Mode::kExtract) ExtractArmies();
        if (c.mode == Mode::kBuild) BuildSave(OffLayout::kRefuse);
        if (c.mode == Mode::kInstall) InstallSave(false);
      },
      "");
}

// The kept copy of the file's first write, behind the kept copies the run
// found or made: the savefile's backup that an install or a restore keeps.
std::string KeptFirstWrite(const RaceCase& c) {
  if (c.file != "savegame.3") return c.file + ".bak";
  return c.mode == Mode::kRestore ? "savegame.3.3.bak" : "savegame.3.2.bak";
}

class ReplaceRace : public ScratchDirTest,
                    public ::testing::WithParamInterface<RaceCase> {};

TEST_P(ReplaceRace, LeavesWhatTheOtherProgramWrote) {
  const RaceCase& c = GetParam();
  ReplaceDirectory(Before(c.how == Writing::kCreated ? c.file : ""));
  // The backup a restore puts back.
  if (c.mode == Mode::kRestore) WriteFile("savegame.3.bak", "an older save\n");
  const RunResult run = RunRacing(c);
  EXPECT_EQ(run.exit_code, 1);
  std::vector<std::string> lines = Lines(run.output);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), c.file +
                              ": changed while vortrane read it, so it was "
                              "not replaced; " +
                              Clause(c) + ".");
  EXPECT_EQ(ReadFile(c.file), Theirs(1 + c.again));
  if (c.again > 0) {
    const std::string kept = KeptFirstWrite(c);
    EXPECT_EQ(lines.end()[-2], "Kept the state of " + c.file +
                                   " before its last change as " + kept + ".");
    EXPECT_EQ(ReadFile(kept), Theirs(1));
  }
  for (const std::string& name : DirectoryNames()) {
    EXPECT_FALSE(name.starts_with(".vortrane")) << name << " is left";
  }
}

#ifndef _WIN32
// On Windows a file in place cannot be exchanged, only checked by name.
constexpr bool kExchanges = true;
#else
constexpr bool kExchanges = false;
#endif

std::vector<RaceCase> RaceCases() {
  std::vector<RaceCase> cases;
  const struct {
    const char* what;
    Mode mode;
    std::string file;
    bool can_be_absent;
  } files[] = {
      {"extraction_army_file", Mode::kExtract, "army3-2.txt", true},
      {"extraction_note", Mode::kExtract, kNote, true},
      {"build_note", Mode::kBuild, kNote, true},
      {"install_note", Mode::kInstall, kNote, true},
      {"install_savefile", Mode::kInstall, "savegame.3", false},
      {"restore_savefile", Mode::kRestore, "savegame.3", true},
  };
  static std::vector<std::string> names;
  names.reserve(64);
  for (const auto& f : files) {
    const auto add = [&](const char* how_name, Writing how, int again) {
      names.push_back(std::string(f.what) + "_" + how_name);
      cases.push_back({names.back().c_str(), f.mode, f.file, how, again});
    };
    add("renamed_over", Writing::kRenamedOver, 0);
    add("written_in_place", Writing::kInPlace, 0);
    if (f.can_be_absent) add("created", Writing::kCreated, 0);
    if (kExchanges) {
      add("renamed_over_twice", Writing::kRenamedOver, 1);
      add("renamed_over_three_times", Writing::kRenamedOver, 2);
      add("written_in_place_then_renamed_over", Writing::kInPlace, 1);
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplaceRace, ::testing::ValuesIn(RaceCases()),
                         [](const auto& test) {
                           return std::string(test.param.what);
                         });

#ifndef _WIN32
// A Windows child replays the test up to its run, and starts no tool.
class KeptCopyRace : public ScratchDirTest {};

// A second install that runs to its end while the first is about to keep
// its backup takes the backup's name first: each keeps its own, and what
// each says is true.
TEST_F(KeptCopyRace, TwoInstallsAtOnceEachKeepTheirOwnBackup) {
  std::vector<std::string> edited = Armies();
  edited[0] = ArmyData("first, renamed");
  Files files = Before("");
  files["army3-1.txt"] = edited[0];
  ReplaceDirectory(files);
  const RunResult run = RunInChild(
      [] {
        SetCommitActionForTesting([](const ByteString& name, CommitMoment) {
          if (name == "savegame.3.bak") {
            EXPECT_EQ(RunToolWith({"install", "3"}).exit_code, 0);
          }
        });
        PrepareSave("3");
        InstallSave(false);
      },
      "");
  const std::vector<std::string> lines = Lines(run.output);
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Kept savegame.3 as savegame.3.2.bak."),
            lines.end())
      << run.output;
  EXPECT_EQ(ReadFile("savegame.3.bak"), files["savegame.3"]);
  EXPECT_EQ(ReadFile("savegame.3.2.bak"), files["savegame.3"]);
  EXPECT_EQ(ReadFile("savegame.3"), ReadFile("savegame.x"));
}

class SetAsideFile : public ScratchDirTest {};

// A run killed while it replaced a file leaves what it took out of the
// name under a name of its own; the next run that writes files keeps it,
// but not one that a run still going holds.
TEST_F(SetAsideFile, ThatARunLeftIsKeptByTheNext) {
  ReplaceDirectory(Before(""));
  WriteFile(".vortrane.old.army3-2.txt.AbC123", "left by a killed run");
  WriteFile(".vortrane.old.army3-3.txt.XyZ789", "held by a run going");
  // What the name, or a kept copy, holds already goes; what is no file
  // stays where it is.
  WriteFile(".vortrane.old.army3-4.txt.Dup001", Before("")["army3-4.txt"]);
  WriteFile("army3-1.txt.bak", "an older edit");
  WriteFile(".vortrane.old.army3-1.txt.Dup002", "an older edit");
  std::filesystem::create_symlink("savegame.3",
                                  ".vortrane.old.savegame.3.Lnk003");
  std::filesystem::create_directory(".vortrane.old.savegame.3.Dir004");
  const int held = open(".vortrane.old.army3-3.txt.XyZ789", O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const RunResult run = RunInChild(
      [] {
        PrepareSave("3");
        KeepAbandonedFiles();
      },
      "");
  close(held);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output,
            "Kept a file that a run ended early set aside as it replaced "
            "army3-2.txt, as army3-2.txt.bak.\n");
  EXPECT_EQ(ReadFile("army3-2.txt.bak"), "left by a killed run");
  EXPECT_FALSE(FileExists(".vortrane.old.army3-2.txt.AbC123"));
  EXPECT_TRUE(FileExists(".vortrane.old.army3-3.txt.XyZ789"));
  for (const char* gone : {".vortrane.old.army3-4.txt.Dup001",
                           ".vortrane.old.army3-1.txt.Dup002"}) {
    EXPECT_FALSE(FileExists(gone)) << gone;
  }
  EXPECT_FALSE(FileExists("army3-4.txt.bak"));
  EXPECT_FALSE(FileExists("savegame.3.bak"));
  EXPECT_TRUE(std::filesystem::is_symlink(".vortrane.old.savegame.3.Lnk003"));
  EXPECT_TRUE(std::filesystem::is_directory(".vortrane.old.savegame.3.Dir004"));
}
#endif

}  // namespace
}  // namespace vortrane
