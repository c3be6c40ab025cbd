// Extraction and rebuild with one file operation made to fail, for every
// file operation they make: the run must end with one line that names the
// failure, and leave each file it touches as it was or complete.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "armies/armies.h"
#include "platform/platform.h"
#include "tests/fixture.h"

namespace vortrane {
namespace {

using Files = std::map<std::string, std::string>;

// Long enough that the head, the scan and the second army each pass in
// more than one piece.
std::string Head() {
  std::string head(70000, 'h');
  head.replace(30000, 3, "RMX");
  return head;
}

std::vector<std::string> Armies() {
  return {ArmyData("first"), ArmyData(std::string(64600, 's')),
          ArmyData("third, odd"), ArmyData("4")};
}

const std::string kTail = "tail of the save";

Files DirectoryContents() {
  Files files;
  for (const std::string& name : DirectoryNames()) files[name] = ReadFile(name);
  return files;
}

void ReplaceDirectory(const Files& files) {
  for (const std::string& name : DirectoryNames()) std::remove(name.c_str());
  for (const auto& [name, bytes] : files) WriteFile(name, bytes);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// The system's words for the I/O error that a failing operation reports,
// where it is no read or write.
#ifdef _WIN32
constexpr char kIoError[] = "I/O device error";
#else
constexpr char kIoError[] = "Input/output error";
#endif

bool NamesTheFailure(const std::string& line) {
  for (const char* name : {"savegame.3: ", "savegame.x: ", "army3-"}) {
    if (line.rfind(name, 0) != 0) continue;
    for (const char* cause : {kIoError, "No space left on device",
                              "ends sooner than its size said"}) {
      if (line.find(cause) != std::string::npos) return true;
    }
  }
  return false;
}

// Far more file operations than a mode makes on these files: it only stops
// a loop whose runs never get past their faults.
constexpr int kMostOperations = 1000;

class FileFaultTest : public ScratchDirTest {
 protected:
  // Runs `mode` on `before` once without a fault, then with the first, the
  // second, ... file operation failing, until a run gets past its last file
  // operation and ends as the faultless one. After each faulted run every
  // file must hold what it held before or what the faultless run left. A
  // run may get past a fault and end well where the operation is one whose
  // failure costs nothing, the reading of the origin note: it must then end
  // as the faultless one.
  //
  // Nothing here stops on the results of a run: on Windows the child that
  // makes run n replays this test up to there without them.
  //
  // A faulted run ends with `trouble_exit_code`, which the mode's command
  // sets for its trouble.
  void FailEachOperation(void (*mode)(), const Files& before,
                         int trouble_exit_code = 1) {
    ReplaceDirectory(before);
    RunResult clean = RunInChild(
        [mode] {
          SetFailingFileOperationForTesting(0);
          PrepareSave("3");
          mode();
          WriteLine(std::to_string(CountedFileOperationsForTesting()));
        },
        "");
    std::vector<std::string> clean_lines = Lines(clean.output);
    EXPECT_EQ(clean.exit_code, 0);
    const int operations =
        clean_lines.empty() ? 0 : std::atoi(clean_lines.back().c_str());
    if (!clean_lines.empty()) clean_lines.pop_back();
    const Files after = DirectoryContents();
    // A Windows child that replays the test sees no run's result, not even
    // the count, and goes on to the run it was started for.
    const bool replayed = clean.exit_code == RunResult{}.exit_code;
    const int last = replayed ? kMostOperations : operations + 1;

    int failed = 0;
    for (int n = 1; n <= last && n <= kMostOperations; ++n) {
      ReplaceDirectory(before);
      RunResult run = RunInChild(
          [mode, n, trouble_exit_code] {
            SetTroubleExitCode(trouble_exit_code);
            SetFailingFileOperationForTesting(static_cast<std::uint32_t>(n));
            PrepareSave("3");
            mode();
          },
          "");
      SCOPED_TRACE("failing file operation " + std::to_string(n) + " of " +
                   std::to_string(operations));
      if (run.exit_code == 0) {
        EXPECT_EQ(Lines(run.output), clean_lines);
        EXPECT_EQ(DirectoryContents(), after);
      } else {
        ++failed;
        EXPECT_EQ(run.exit_code, trouble_exit_code);
        ExpectSurvived(run, clean_lines, before, after);
      }
    }
    EXPECT_GT(operations, 0) << "no file operation was counted";
    EXPECT_GT(failed, operations / 2) << "few faults ended the run";
    std::cout << failed << " of " << operations
              << " file faults ended the run and were survived\n";
  }

  void ExpectSurvived(const RunResult& run,
                      const std::vector<std::string>& clean_lines,
                      const Files& before, const Files& after) {
    std::vector<std::string> lines = Lines(run.output);
    if (lines.empty()) lines.push_back("<no output>");
    EXPECT_TRUE(NamesTheFailure(lines.back())) << lines.back();
    lines.pop_back();
    EXPECT_TRUE(lines.size() <= clean_lines.size() &&
                std::equal(lines.begin(), lines.end(), clean_lines.begin()))
        << run.output;
    const Files now = DirectoryContents();
    // Files the run adds, such as kept copies, may be missing; none it
    // found may be, and nothing else may be left.
    for (const auto& kept : before) {
      EXPECT_TRUE(now.count(kept.first)) << kept.first << " is gone";
    }
    for (const auto& [name, bytes] : now) {
      const bool as_before = before.count(name) && before.at(name) == bytes;
      const bool as_after = after.count(name) && after.at(name) == bytes;
      EXPECT_TRUE(as_before || as_after) << name << " is damaged";
    }
  }
};

TEST_F(FileFaultTest, ExtractionLeavesEveryFileWholeWhereverItFails) {
  Files before = {{"savegame.3", ArrangedSave(Head(), Armies(), kTail)},
                  {"savegame.x", "an earlier build"}};
  for (int i = 1; i <= 4; ++i) {
    before["army3-" + std::to_string(i) + ".txt"] =
        "earlier " + std::to_string(i);
  }
  FailEachOperation(ExtractArmies, before);
}

TEST_F(FileFaultTest, RebuildLeavesEveryFileWholeWhereverItFails) {
  std::vector<std::string> edited = Armies();
  edited[0] += " and a longer name";
  edited[2] = ArmyData("");
  Files before = {{"savegame.3", ArrangedSave(Head(), Armies(), kTail)},
                  {"savegame.x", "an earlier build"}};
  for (int i = 1; i <= 4; ++i) {
    before["army3-" + std::to_string(i) + ".txt"] = edited[i - 1];
  }
  FailEachOperation([] { BuildSave(OffLayout::kRefuse); }, before);
}

// A check is a build whose output is thrown away: whatever fails, it must
// leave no file changed and no temporary file behind.
TEST_F(FileFaultTest, CheckLeavesEveryFileAsItWasWhereverItFails) {
  Files before = {{"savegame.3", ArrangedSave(Head(), Armies(), kTail)},
                  {"savegame.x", "an earlier build"}};
  for (int i = 1; i <= 4; ++i) {
    before["army3-" + std::to_string(i) + ".txt"] = Armies()[i - 1];
  }
  FailEachOperation([] { CheckBuild(); }, before);
  EXPECT_EQ(DirectoryContents(), before);
}

// A diff reads and writes no file: whatever fails ends it with diff's exit
// code for trouble, and leaves every file as it was.
TEST_F(FileFaultTest, DiffEndsInTroubleWhereverItFails) {
  std::vector<std::string> armies = Armies();
  armies.push_back(ArmyData("fifth"));
  std::vector<std::string> edited = armies;
  edited[1] += " and a longer name";
  edited[4] = ArmyData("fifth, edited");
  Files before = {{"savegame.3", ArrangedSave(Head(), armies, kTail)}};
  for (int i = 1; i <= 5; ++i) {
    before["army3-" + std::to_string(i) + ".txt"] = edited[i - 1];
  }
  FailEachOperation([] { DiffArmies(); }, before, 2);
  EXPECT_EQ(DirectoryContents(), before);
}

// A write that stores a byte changed reports no failure; only the
// read-back can tell. Each file operation of a build in turn is picked:
// where it is a write to savegame.x, the build must fail, replacing
// nothing; any other goes through, and the build ends as without a fault.
TEST_F(FileFaultTest, TheReadBackCatchesAWriteThatChangesAByte) {
  std::vector<std::string> edited = Armies();
  edited[0] += " and a longer name";
  Files before = {{"savegame.3", ArrangedSave(Head(), Armies(), kTail)},
                  {"savegame.x", "an earlier build"}};
  for (int i = 1; i <= 4; ++i) {
    before["army3-" + std::to_string(i) + ".txt"] = edited[i - 1];
  }
  const std::string built = ArrangedSave(Head(), edited, kTail);
  int caught = 0;
  for (int n = 1; n <= kMostOperations; ++n) {
    ReplaceDirectory(before);
    RunResult run = RunInChild(
        [n] {
          SetFailingFileOperationForTesting(static_cast<std::uint32_t>(n),
                                            FileFault::kChangesAByte);
          PrepareSave("3");
          BuildSave(OffLayout::kRefuse);
          WriteLine(std::to_string(CountedFileOperationsForTesting()));
        },
        "");
    std::vector<std::string> lines = Lines(run.output);
    // A run that ends before the operation picked is the last.
    if (run.exit_code == 0 && !lines.empty() &&
        std::atoi(lines.back().c_str()) < n) {
      break;
    }
    SCOPED_TRACE("changing file operation " + std::to_string(n));
    Files expected = before;
    const Files now = DirectoryContents();
    if (run.exit_code == 0) {
      expected["savegame.x"] = built;
      // The note is not read back: its bytes are not what is checked here.
      if (now.count("army3-origin.txt")) {
        expected["army3-origin.txt"] = now.at("army3-origin.txt");
      }
    } else {
      ++caught;
      EXPECT_EQ(run.exit_code, 1);
      EXPECT_EQ(lines.empty() ? "<no output>" : lines.back(),
                "savegame.x: does not read back as it was written, so it "
                "replaces nothing; the disk may be failing.");
    }
    EXPECT_EQ(now.size(), expected.size());
    for (const auto& [name, bytes] : expected) {
      EXPECT_TRUE(now.count(name) && SameBytes(now.at(name), bytes)) << name;
    }
  }
  EXPECT_GT(caught, 0) << "no write was changed";
  std::cout << caught << " changed writes caught by the read-back\n";
}

}  // namespace
}  // namespace vortrane
