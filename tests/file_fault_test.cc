// Extraction and rebuild with one file operation made to fail, for every
// file operation they make: the run must end with one line that names the
// failure, and leave each file it touches as it was or complete.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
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
const std::string kNote = "army3-origin.txt";
// The file a symbolic link savegame.3 leads to.
const std::string kLinkedSave = "campaign.sav";

std::vector<std::string> Edited() {
  std::vector<std::string> edited = Armies();
  edited[0] += " and a longer name";
  edited[2] = ArmyData("");
  return edited;
}

// The savefile, an earlier savegame.x and army files of these texts.
Files SaveAndArmyFiles(const std::vector<std::string>& armies) {
  Files files = {{"savegame.3", ArrangedSave(Head(), Armies(), kTail)},
                 {"savegame.x", "an earlier build"}};
  for (int i = 1; i <= 4; ++i) {
    files["army3-" + std::to_string(i) + ".txt"] = armies[i - 1];
  }
  return files;
}

// A symbolic link as where it leads and the bytes it leads to, so that a
// link replaced by a file is told from one whose file was replaced.
Files DirectoryContents() {
  Files files;
  for (const std::string& name : DirectoryNames()) {
    files[name] = std::filesystem::is_symlink(name)
                      ? "-> " + std::filesystem::read_symlink(name).string() +
                            ": " + ReadFile(name)
                      : ReadFile(name);
  }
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

// The file a failure line names, without the directory that the path of
// a link's target gives it.
std::string FileNamed(const std::string& line) {
  const std::string name = line.substr(0, line.find(": "));
  return name.substr(name.rfind('/') + 1);
}

bool NamesTheFailure(const std::string& line) {
  const std::string name = FileNamed(line);
  if (name != "savegame.3" && name != "savegame.3.bak" &&
      name != "savegame.x" && name != kLinkedSave &&
      name.rfind("army3-", 0) != 0) {
    return false;
  }
  for (const char* cause : {kIoError, "No space left on device",
                            "ends sooner than its size said"}) {
    if (line.find(cause) != std::string::npos) return true;
  }
  return false;
}

// Far more file operations than a mode makes on these files: it only stops
// a loop whose runs never get past their faults.
constexpr int kMostOperations = 1000;

// Runs `mode` on save 3 in a child, with file operation `n` made to suffer
// `fault`, or none for 0. A run that ends well writes the operations it
// counted last.
RunResult RunWithFault(void (*mode)(), int n, FileFault fault) {
  return RunInChild(
      [mode, n, fault] {
        SetFailingFileOperationForTesting(static_cast<std::uint32_t>(n), fault);
        PrepareSave("3");
        mode();
        WriteLine(std::to_string(CountedFileOperationsForTesting()));
      },
      "");
}

// The run's lines, without the count that a run that ends well writes
// last; returns that count, or -1 for a run that failed.
int TakeCount(const RunResult& run, std::vector<std::string>* lines) {
  *lines = Lines(run.output);
  if (run.exit_code != 0 || lines->empty()) return -1;
  const int counted = std::atoi(lines->back().c_str());
  lines->pop_back();
  return counted;
}

// A run that counted fewer operations than the one picked, `n`, ended
// before it: the last of a loop over them. A loop stops on nothing else,
// since on Windows the child that makes run n replays the test up to there
// without the results of the runs before it.
bool IsLast(int counted, int n) { return counted >= 0 && counted < n; }

class FileFaultTest : public ScratchDirTest {
 protected:
  // Runs `mode` on `files` once without a fault, then with the first, the
  // second, ... file operation failing, until a run gets past its last file
  // operation and ends as the faultless one. After each faulted run every
  // file must hold what it held before or what the faultless run left. A
  // run may get past a fault and end well where the operation is one whose
  // failure costs nothing, the reading of the origin note: it must then end
  // as the faultless one.
  //
  // `arrange`, where given, completes the directory after `files` are put
  // in it.
  void FailEachOperation(void (*mode)(), const Files& files,
                         void (*arrange)() = nullptr) {
    Lay(files, arrange);
    const Files before = DirectoryContents();
    std::vector<std::string> clean_lines;
    const RunResult clean = RunWithFault(mode, 0, FileFault::kFails);
    const int operations = TakeCount(clean, &clean_lines);
    EXPECT_EQ(clean.exit_code, 0);
    const Files after = DirectoryContents();

    int failed = 0;
    for (int n = 1; n <= kMostOperations; ++n) {
      Lay(files, arrange);
      const RunResult run = RunWithFault(mode, n, FileFault::kFails);
      std::vector<std::string> lines;
      const int counted = TakeCount(run, &lines);
      if (IsLast(counted, n)) break;
      SCOPED_TRACE("failing file operation " + std::to_string(n) + " of " +
                   std::to_string(operations));
      if (run.exit_code == 0) {
        EXPECT_EQ(lines, clean_lines);
        EXPECT_EQ(DirectoryContents(), after);
      } else {
        ++failed;
        ExpectSurvived(run, clean_lines, before, after);
      }
    }
    EXPECT_GT(operations, 0) << "no file operation was counted";
    EXPECT_GT(failed, operations / 2) << "few faults ended the run";
    std::cout << failed << " of " << operations
              << " file faults ended the run and were survived\n";
  }

  static void Lay(const Files& files, void (*arrange)()) {
    ReplaceDirectory(files);
    if (arrange != nullptr) arrange();
  }

  void ExpectSurvived(const RunResult& run,
                      const std::vector<std::string>& clean_lines,
                      const Files& before, const Files& after) {
    EXPECT_EQ(run.exit_code, 1);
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
    const auto as_after = [&](const std::string& name) {
      return now.count(name) && after.count(name) &&
             now.at(name) == after.at(name);
    };
    for (const auto& [earlier, later] : in_order_) {
      if (as_after(later)) {
        EXPECT_TRUE(as_after(earlier)) << later << " before " << earlier;
      }
    }
  }

  // Files a mode must finish in this order: a faulted run that leaves the
  // second as the faultless run leaves it must leave the first so too.
  std::vector<std::pair<std::string, std::string>> in_order_;
};

TEST_F(FileFaultTest, ExtractionLeavesEveryFileWholeWhereverItFails) {
  std::vector<std::string> earlier;
  for (int i = 1; i <= 4; ++i) {
    earlier.push_back("earlier " + std::to_string(i));
  }
  FailEachOperation(ExtractArmies, SaveAndArmyFiles(earlier));
}

TEST_F(FileFaultTest, RebuildLeavesEveryFileWholeWhereverItFails) {
  FailEachOperation([] { BuildSave(OffLayout::kRefuse); },
                    SaveAndArmyFiles(Edited()));
}

// A check is a build whose output is thrown away: whatever fails, it must
// leave no file changed and no temporary file behind.
TEST_F(FileFaultTest, CheckLeavesEveryFileAsItWasWhereverItFails) {
  const Files before = SaveAndArmyFiles(Armies());
  FailEachOperation([] { CheckBuild(); }, before);
  EXPECT_EQ(DirectoryContents(), before);
}

// Wherever an install fails, the savefile is the old save or the new one,
// complete, and so is its backup; the new one goes in only once the build's
// note and the backup are in place.
TEST_F(FileFaultTest, InstallLeavesTheSavefileOldOrNewWhereverItFails) {
  in_order_ = {{kNote, "savegame.3"}, {"savegame.3.bak", "savegame.3"}};
  FailEachOperation([] { InstallSave(false); }, SaveAndArmyFiles(Edited()));
}

#ifndef _WIN32
// The same for the file a link leads to; the link stays a link.
TEST_F(FileFaultTest, InstallThroughALinkLeavesItsFileOldOrNewWhereverItFails) {
  Files files = SaveAndArmyFiles(Edited());
  files[kLinkedSave] = files.at("savegame.3");
  files.erase("savegame.3");
  in_order_ = {{kNote, "savegame.3"}, {"savegame.3.bak", "savegame.3"}};
  FailEachOperation(
      [] { InstallSave(false); }, files,
      [] { std::filesystem::create_symlink(kLinkedSave, "savegame.3"); });
}
#endif

// Where a run made to store a byte changed ends: the file whose read-back
// caught the change, named in its last line, and the files it leaves.
struct CaughtChange {
  std::string file;
  Files files;
};

// The note is not read back: its bytes are not what is checked here.
void ExpectFiles(const Files& now, Files expected) {
  if (expected.count(kNote) && now.count(kNote)) {
    expected[kNote] = now.at(kNote);
  }
  EXPECT_EQ(now.size(), expected.size());
  for (const auto& [name, bytes] : expected) {
    EXPECT_TRUE(now.count(name) && SameBytes(now.at(name), bytes)) << name;
  }
}

// A write that stores a byte changed reports no failure; only a read-back
// can tell. Each file operation of `mode` in turn is picked: where it is a
// write into a file that is read back, the run must fail, naming that file
// as one of `caught` and leaving the files given there; any other goes
// through, and the run ends as without a fault, leaving `built`. Each file
// of `caught` must be caught at least once.
void ChangeEachOperation(void (*mode)(), const Files& before,
                         const Files& built,
                         const std::vector<CaughtChange>& caught) {
  std::map<std::string, int> caught_in;
  for (int n = 1; n <= kMostOperations; ++n) {
    ReplaceDirectory(before);
    const RunResult run = RunWithFault(mode, n, FileFault::kChangesAByte);
    std::vector<std::string> lines;
    if (IsLast(TakeCount(run, &lines), n)) break;
    SCOPED_TRACE("changing file operation " + std::to_string(n));
    const Files* expected = &built;
    if (run.exit_code != 0) {
      EXPECT_EQ(run.exit_code, 1);
      const std::string last = lines.empty() ? "<no output>" : lines.back();
      const auto at = std::find_if(
          caught.begin(), caught.end(), [&](const CaughtChange& c) {
            return last == c.file + ": " + std::string(NotReadBackReason);
          });
      if (at == caught.end()) {
        ADD_FAILURE() << "not caught by a read-back: " << last;
        continue;
      }
      ++caught_in[at->file];
      expected = &at->files;
    }
    ExpectFiles(DirectoryContents(), *expected);
  }
  for (const CaughtChange& c : caught) {
    EXPECT_GT(caught_in[c.file], 0) << "no write into " << c.file;
    std::cout << caught_in[c.file] << " changed writes into " << c.file
              << " caught by its read-back\n";
  }
}

class ChangedWriteTest : public FileFaultTest {
 protected:
  void SetUp() override {
    FileFaultTest::SetUp();
    before_ = SaveAndArmyFiles(Edited());
    built_ = before_;
    built_["savegame.x"] = ArrangedSave(Head(), Edited(), kTail);
    built_[kNote] = "";
  }
  Files before_;
  Files built_;  // as a build without a fault leaves them
};

TEST_F(ChangedWriteTest, TheBuildsReadBackCatchesIt) {
  ChangeEachOperation([] { BuildSave(OffLayout::kRefuse); }, before_, built_,
                      {{"savegame.x", before_}});
}

// The backup is read back before the savefile is replaced, and the new
// save before it takes the savefile's name.
TEST_F(ChangedWriteTest, TheReadBackOfEachCopyOfAnInstallCatchesIt) {
  Files kept = built_;
  kept["savegame.3.bak"] = before_.at("savegame.3");
  Files installed = kept;
  installed["savegame.3"] = built_.at("savegame.x");
  ChangeEachOperation([] { InstallSave(false); }, before_, installed,
                      {{"savegame.x", before_},
                       {"savegame.3.bak", built_},
                       {"savegame.3", kept}});
}

}  // namespace
}  // namespace vortrane
