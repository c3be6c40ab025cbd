// Extraction and rebuild with one file operation, or one allocation, made
// to fail, for every one they make, and on POSIX the built tool under
// every limit of its memory up to the one it needs: the run must end with
// one line that names the failure, and leave each file it touches as it
// was or complete.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "armies/armies.h"
#include "driver/driver.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/testing.h"
#include "tests/fixture.h"

namespace vortrane {
namespace {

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
  // The savefile and its backups, savegame.3.bak, savegame.3.2.bak, ...
  if (!name.starts_with("savegame.3") && name != "savegame.x" &&
      name != kLinkedSave && name.rfind("army3-", 0) != 0) {
    return false;
  }
  for (const char* cause : {kIoError, "No space left on device",
                            "ends sooner than its size said"}) {
    if (line.find(cause) != std::string::npos) return true;
  }
  return false;
}

// The line of a failure after a file was put in place, which must then
// hold what the faultless run left.
constexpr char kWrittenBut[] = ": written, but ";

// Far more file operations, and allocations, than a run makes on these
// files: on Windows, where the child that makes run n replays the test up
// to there without the results of the runs before, its loop goes on to it.
constexpr int kMostOperations = 1000;
constexpr int kMostAllocations = 1000;

// The last fault to inject, as the faultless run counted them; the most
// where its count was not seen, as in a Windows child.
int LastToFail(int counted, int most) { return counted > 0 ? counted : most; }

// Takes the count that a faultless run writes on its last line out of its
// output; 0 where there is none.
int TakeCount(std::string& output) {
  if (!output.ends_with("\n")) return 0;
  const std::size_t line = output.rfind('\n', output.size() - 2);
  const std::size_t start = line == std::string::npos ? 0 : line + 1;
  const int count = std::atoi(output.c_str() + start);
  output.resize(start);
  return count;
}

// The ends of a run for lack of memory that write nothing, and the one
// that names the last file written before.
constexpr const char* kNothingWritten[] = {
    "Zuwenig Speicher",
    "vortrane: not enough memory for the work buffer; nothing was written.",
    "vortrane: not enough memory; nothing was written."};
constexpr char kNothingWrittenAfter[] =
    "vortrane: not enough memory; nothing was written after ";

// Where `line` ends with a line of the end for lack of memory: what stood
// before it on the line, a prompt without its answer's echo, and the file
// written last, empty where none was.
struct LackOfMemory {
  bool found = false;
  std::string before;
  std::string last_written;
};

LackOfMemory FindLackOfMemory(const std::string& line) {
  LackOfMemory end;
  for (const char* nothing : kNothingWritten) {
    if (line.ends_with(nothing)) {
      end.found = true;
      end.before = line.substr(0, line.size() - std::string(nothing).size());
      return end;
    }
  }
  const std::size_t at = line.find(kNothingWrittenAfter);
  if (at == std::string::npos || !line.ends_with(".")) return end;
  const std::size_t name = at + sizeof kNothingWrittenAfter - 1;
  end.found = true;
  end.before = line.substr(0, at);
  end.last_written = line.substr(name, line.size() - name - 1);
  return end;
}

bool StartsWith(const std::vector<std::string>& lines,
                const std::vector<std::string>& start) {
  return start.size() <= lines.size() &&
         std::equal(start.begin(), start.end(), lines.begin());
}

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
  // `arrange`, where given, completes the directory after `files` are put
  // in it. A faulted run ends with `trouble_exit_code`, which the mode's
  // command sets for its trouble.
  void FailEachOperation(void (*mode)(), const Files& files,
                         void (*arrange)() = nullptr,
                         int trouble_exit_code = 1) {
    Lay(files, arrange);
    const Files before = DirectoryContents();
    RunResult clean = RunInChild(
        [mode] {
          SetFailingFileOperationForTesting(0);
          PrepareSave("3");
          mode();
          WriteLine(std::to_string(CountedFileOperationsForTesting()));
        },
        "");
    EXPECT_EQ(clean.exit_code, 0);
    const int operations = TakeCount(clean.output);
    const std::vector<std::string> clean_lines = Lines(clean.output);
    const Files after = DirectoryContents();

    int failed = 0;
    for (int n = 1; n <= LastToFail(operations, kMostOperations) + 1; ++n) {
      Lay(files, arrange);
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

  static void Lay(const Files& files, void (*arrange)()) {
    ReplaceDirectory(files);
    if (arrange != nullptr) arrange();
  }

  void ExpectSurvived(const RunResult& run,
                      const std::vector<std::string>& clean_lines,
                      const Files& before, const Files& after) {
    std::vector<std::string> lines = Lines(run.output);
    if (lines.empty()) lines.push_back("<no output>");
    const std::string last = lines.back();
    EXPECT_TRUE(NamesTheFailure(last)) << last;
    lines.pop_back();
    EXPECT_TRUE(StartsWith(clean_lines, lines)) << run.output;
    ExpectEachFileWhole(before, after);
    ExpectFinishedInOrder(after);
    if (last.find(kWrittenBut) != std::string::npos) {
      ExpectAsAfter(FileNamed(last), after);
    } else if (!unchanged_.empty()) {
      // Up to the moment it is replaced, the file is as it was, and once
      // the run has begun its work, whose lines come first, the line says
      // so; the scan before is the savefile's reading alone.
      const bool says = last.ends_with("; " + unchanged_ + " is as it was.");
      EXPECT_TRUE(says || lines.empty()) << last;
      EXPECT_EQ(DirectoryContents().at(unchanged_), before.at(unchanged_));
    }
  }

  void ExpectFinishedInOrder(const Files& after) const {
    const Files now = DirectoryContents();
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

  // Files the run adds, such as kept copies, may be missing; none it found
  // may be, and nothing else may be left.
  static void ExpectEachFileWhole(const Files& before, const Files& after) {
    const Files now = DirectoryContents();
    for (const auto& kept : before) {
      EXPECT_TRUE(now.count(kept.first)) << kept.first << " is gone";
    }
    for (const auto& [name, bytes] : now) {
      const bool as_before = before.count(name) && before.at(name) == bytes;
      const bool as_after = after.count(name) && after.at(name) == bytes;
      EXPECT_TRUE(as_before || as_after) << name << " is damaged";
    }
  }

  static void ExpectAsAfter(const std::string& name, const Files& after) {
    EXPECT_TRUE(after.count(name) && ReadFile(name) == after.at(name))
        << name << " is not as the faultless run left it";
  }

  // Runs `run`, a whole run of the program on `before` with `answers` on
  // its input, once without a fault, counting its allocations, then with
  // the first, the second, ... failing. Each faulted run must end with exit
  // code 1, or where the command sets its own, `exit_code` from the first
  // run that ends so on, and a line that says it lacked memory, where
  // warnings go, after what the faultless run wrote up to there. Where the
  // line says that nothing was written, every file must be as before; else
  // each as before or as the faultless run left it, and the file it names
  // as written last as then.
  void FailEachAllocation(const std::function<void()>& run,
                          std::string_view answers, const Files& before,
                          bool command_line, int exit_code = 1) {
    ReplaceDirectory(before);
    RunResult clean = RunInChildWithErrors(
        [run] {
          SetEndProgramThrowsForTesting(true);
          SetFailingAllocationForTesting(0);
          std::uint32_t allocations = 0;
          try {
            run();
          } catch (const ProgramEnded&) {
            allocations = CountedAllocationsForTesting();
          }
          SetEndProgramThrowsForTesting(false);
          WriteLine(std::to_string(allocations));
        },
        answers);
    const int allocations = TakeCount(clean.output);
    const Files after = DirectoryContents();
    // Before the parser has found the command, its code is not known.
    int expected_exit_code = 1;
    for (int n = 1; n <= LastToFail(allocations, kMostAllocations); ++n) {
      ReplaceDirectory(before);
      RunResult faulted = RunInChildWithErrors(
          [run, n] {
            SetFailingAllocationForTesting(static_cast<std::uint32_t>(n));
            run();
          },
          answers);
      SCOPED_TRACE("failing allocation " + std::to_string(n) + " of " +
                   std::to_string(allocations));
      if (faulted.exit_code == exit_code) expected_exit_code = exit_code;
      EXPECT_EQ(faulted.exit_code, expected_exit_code);
      if (command_line) {
        EXPECT_TRUE(clean.output.starts_with(faulted.output)) << faulted.output;
        ExpectEndedForLackOfMemory(faulted.errors, clean.errors, before, after);
      } else {
        ExpectEndedForLackOfMemory(faulted.output, clean.output, before, after);
      }
    }
    EXPECT_GT(allocations, 0) << "no allocation was counted";
    EXPECT_EQ(expected_exit_code, exit_code);
    std::cout << allocations << " failed allocations ended the run\n";
  }

  // `said` ends with the line, after a start of what `clean_said` holds.
  static void ExpectEndedForLackOfMemory(const std::string& said,
                                         const std::string& clean_said,
                                         const Files& before,
                                         const Files& after) {
    const std::vector<std::string> lines = Lines(said);
    const LackOfMemory end =
        FindLackOfMemory(lines.empty() ? std::string() : lines.back());
    ASSERT_TRUE(end.found) << said;
    const std::size_t line_size = lines.back().size() - end.before.size() + 1;
    ASSERT_TRUE(said.ends_with("\n"));
    EXPECT_TRUE(clean_said.starts_with(said.substr(0, said.size() - line_size)))
        << said;
    if (end.last_written.empty()) {
      EXPECT_EQ(DirectoryContents(), before);
    } else {
      ExpectEachFileWhole(before, after);
      ExpectAsAfter(end.last_written, after);
    }
  }

  // Files a mode must finish in this order: a faulted run that leaves the
  // second as the faultless run leaves it must leave the first so too.
  std::vector<std::pair<std::string, std::string>> in_order_;
  // A file that a failed run leaves as it was, and says so.
  std::string unchanged_;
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

// The armies from the fifth on: one edited, written in its place, one as
// extracted and one without a file, both copied as they stand.
TEST_F(FileFaultTest, RebuildOfTheArmiesFromTheFifthOnLeavesEveryFileWhole) {
  std::vector<std::string> armies = Armies();
  for (const char* text : {"fifth", "sixth, odd", "seventh"}) {
    armies.push_back(ArmyData(text));
  }
  Files files = SaveAndArmyFiles(Edited());
  files["savegame.3"] = ArrangedSave(Head(), armies, kTail);
  files["army3-5.txt"] = ArmyData("fifth, edited");
  files["army3-6.txt"] = armies[5];
  FailEachOperation([] { BuildSave(OffLayout::kRefuse); }, files);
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
  unchanged_ = "savegame.3";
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

// A restore keeps the savefile before its backup goes in; wherever it
// fails, the savefile is the old save or the backup's, complete.
TEST_F(FileFaultTest, RestoreLeavesTheSavefileOldOrRestoredWhereverItFails) {
  Files files = SaveAndArmyFiles(Armies());
  files["savegame.3.bak"] = ArrangedSave(Head(), Edited(), kTail);
  in_order_ = {{"savegame.3.2.bak", "savegame.3"}};
  unchanged_ = "savegame.3";
  FailEachOperation([] { RestoreBackup(1); }, files);
}

// Both ways into a run, the dialogue and the command line, with its
// parser's own allocations.
TEST_F(FileFaultTest, ExtractionEndsWithALineWhereverMemoryFails) {
  Files before = {{"savegame.3", ArrangedSave("h", Armies(), kTail)}};
  for (int i = 1; i <= 4; ++i) {
    before["army3-" + std::to_string(i) + ".txt"] =
        "earlier " + std::to_string(i);
  }
  FailEachAllocation(RunVortrane, "\n3\ne\n", before, false);
}

TEST_F(FileFaultTest, RebuildEndsWithALineWhereverMemoryFails) {
  std::vector<std::string> edited = Armies();
  edited[0] += " and a longer name";
  Files before = {{"savegame.3", ArrangedSave("h", Armies(), kTail)},
                  {"savegame.x", "an earlier build"}};
  for (int i = 1; i <= 4; ++i) {
    before["army3-" + std::to_string(i) + ".txt"] = edited[i - 1];
  }
  FailEachAllocation([] { RunCommandLine({"build", "3"}); }, "", before, true);
}

// A diff writes nothing, and ends with its exit code for trouble.
TEST_F(FileFaultTest, DiffEndsWithALineWhereverMemoryFails) {
  std::vector<std::string> edited = Armies();
  edited[1] += "\nand a line more";
  Files before = {{"savegame.3", ArrangedSave("h", Armies(), kTail)}};
  for (int i = 1; i <= 4; ++i) {
    before["army3-" + std::to_string(i) + ".txt"] = edited[i - 1];
  }
  FailEachAllocation(
      [] {
        RunCommandLine({"diff", "3"});
      },
      "", before, true, 2);
  EXPECT_EQ(DirectoryContents(), before);
}

// AddressSanitizer takes far more address space than any limit here leaves,
// and Windows has no such limit.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORTRANE_ADDRESS_SANITIZER
#endif
#endif
#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(VORTRANE_ADDRESS_SANITIZER)

// The steps by which the limit rises, and the limit that any build of the
// tool needs less than.
constexpr rlim_t kLimitStep = 16 << 10;
constexpr rlim_t kHighestLimit = rlim_t{256} << 20;

// As `ulimit -v`, from a limit under which the system cannot even start
// the tool up to one under which it builds. Under the lowest the kernel
// kills the new process, under higher ones its loader ends it with exit
// code 127, before any code of the tool runs; from the first such one on,
// each run must end so, or with a line of the tool's and exit code 1, or
// build. Some must end with the line.
TEST_F(FileFaultTest, UnderEveryMemoryLimitABuildEndsWithALineOrBuilds) {
  Files before = {{"savegame.3", ArrangedSave("h", Armies(), kTail)},
                  {"savegame.x", "an earlier build"}};
  for (int i = 1; i <= 4; ++i) {
    before["army3-" + std::to_string(i) + ".txt"] = Armies()[i - 1];
  }
  ReplaceDirectory(before);
  ASSERT_EQ(RunToolWith({"build", "3"}).exit_code, 0);
  const Files after = DirectoryContents();
  bool loaded = false;
  int lacked_memory = 0;
  rlim_t limit = kLimitStep;
  for (;; limit += kLimitStep) {
    ASSERT_LT(limit, kHighestLimit) << "no limit let the tool build";
    ReplaceDirectory(before);
    RunResult run = RunInChildWithErrors(
        [limit] {
          const rlimit address_space = {limit, limit};
          setrlimit(RLIMIT_AS, &address_space);
          execl(VORTRANE_BINARY, VORTRANE_BINARY, "build", "3",
                static_cast<char*>(nullptr));
          std::_Exit(127);
        },
        "");
    SCOPED_TRACE("limit " + std::to_string(limit >> 10) + " KB");
    if (run.exit_code == 0) break;
    if (run.exit_code > 128 && !loaded) continue;
    loaded = true;
    if (run.exit_code == 127) {
      EXPECT_EQ(lacked_memory, 0) << "the loader failed above a tool's end";
      EXPECT_EQ(DirectoryContents(), before);
      continue;
    }
    ++lacked_memory;
    EXPECT_EQ(run.exit_code, 1);
    ExpectEndedForLackOfMemory(run.errors, "", before, after);
  }
  EXPECT_EQ(DirectoryContents(), after);
  EXPECT_GT(lacked_memory, 0) << "no limit let the tool end for lack of memory";
  std::cout << lacked_memory << " limits up to " << (limit >> 10)
            << " KB ended the build for lack of memory\n";
}

#endif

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
  FailEachOperation([] { DiffArmies(); }, before, nullptr, 2);
  EXPECT_EQ(DirectoryContents(), before);
}

// Where a run made to store a byte changed ends: the file whose read-back
// caught the change, named in its last line, and the files it leaves.
struct CaughtChange {
  std::string file;
  Files files;
};

// The note's bytes are not what is checked here.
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
    RunResult run = RunInChild(
        [mode, n] {
          SetFailingFileOperationForTesting(static_cast<std::uint32_t>(n),
                                            FileFault::kChangesAByte);
          PrepareSave("3");
          mode();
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
    const Files* expected = &built;
    if (run.exit_code != 0) {
      EXPECT_EQ(run.exit_code, 1);
      const std::string last = lines.empty() ? "<no output>" : lines.back();
      const auto at = std::find_if(
          caught.begin(), caught.end(), [&](const CaughtChange& c) {
            // The line may go on to say what stands, as "; savegame.3 is
            // as it was."
            const std::string_view reason = NotReadBackReason;
            const std::string cut =
                c.file + ": " +
                std::string(reason.substr(0, reason.size() - 1));
            return last == cut + "." ||
                   (last.starts_with(cut + "; ") && last.ends_with("."));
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
  Files without_note = built_;
  without_note.erase(kNote);
  ChangeEachOperation([] { BuildSave(OffLayout::kRefuse); }, before_, built_,
                      {{"savegame.x", before_}, {kNote, without_note}});
}

// The backup is read back before the savefile is replaced, and the new
// save before it takes the savefile's name.
TEST_F(ChangedWriteTest, TheReadBackOfEachCopyOfAnInstallCatchesIt) {
  Files kept = built_;
  kept["savegame.3.bak"] = before_.at("savegame.3");
  Files installed = kept;
  installed["savegame.3"] = built_.at("savegame.x");
  Files without_note = built_;
  without_note.erase(kNote);
  ChangeEachOperation([] { InstallSave(false); }, before_, installed,
                      {{"savegame.x", before_},
                       {kNote, without_note},
                       {"savegame.3.bak", built_},
                       {"savegame.3", kept}});
}

// The savefile's copy is read back before the savefile is replaced, and
// the backup's before it takes the savefile's name.
TEST_F(ChangedWriteTest, TheReadBackOfEachCopyOfARestoreCatchesIt) {
  Files before = before_;
  before["savegame.3.bak"] = "an older save";
  Files kept = before;
  kept["savegame.3.2.bak"] = before.at("savegame.3");
  Files restored = kept;
  restored["savegame.3"] = before.at("savegame.3.bak");
  ChangeEachOperation([] { RestoreBackup(1); }, before, restored,
                      {{"savegame.3.2.bak", before}, {"savegame.3", kept}});
}

}  // namespace
}  // namespace vortrane
