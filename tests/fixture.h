// Test helpers: scratch directories, small savefiles built to order, and
// runs of the tool, in a child process, with piped answers.
#ifndef VORTRANE_TESTS_FIXTURE_H_
#define VORTRANE_TESTS_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "armies/armies.h"

namespace vortrane {

// A fresh directory under the system's temporary directory; empty when
// none can be made.
std::string MakeScratchDir();

// A fresh directory that is the current directory while the test runs.
class ScratchDirTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string dir_;

 private:
  std::string previous_dir_;
};

void WriteFile(const std::string& name, std::string_view bytes);
std::string ReadFile(const std::string& name);
bool FileExists(const std::string& name);
// The names in the current directory, sorted.
std::vector<std::string> DirectoryNames();

// Files by name, with their bytes.
using Files = std::map<std::string, std::string>;
// The files of the current directory; a symbolic link as "-> ", where it
// leads, ": " and the bytes there.
Files DirectoryContents();
// Every entry under the current directory, by its path from there: a
// directory as "/", a FIFO as "|", a symbolic link as DirectoryContents
// shows one.
Files TreeContents();
// `text` with every `mark` in it replaced by `by`.
std::string ReplaceEvery(std::string text, const std::string& mark,
                         const std::string& by);
// Makes the current directory hold exactly `files`.
void ReplaceDirectory(const Files& files);
// Removes everything in the current directory, directories too.
void ClearDirectory();
// The lines of a text, without their line ends; a last line without one
// counts too.
std::vector<std::string> Lines(const std::string& text);

// Compares byte strings without printing them whole: the sizes and the
// first offset where they differ.
::testing::AssertionResult SameBytes(const std::string& actual,
                                     const std::string& expected);

std::string Le16(std::uint16_t value);
// "[MERCA" and then `rest`: the data of a valid army record.
std::string ArmyData(std::string_view rest);
// A record under a header with the given digit and a length of the data's
// size, or of `length` where given.
std::string ArmyRecord(char digit, std::string_view data, int length = -1);

// A savefile of the expected arrangement: head, the army records with digits
// 1, 2, ... and a pad byte before each that would start at an odd offset,
// a pad byte where needed, then "M" and the rest of the tail. Armies from
// the fifth on stand one behind the other like the first four, so that the
// fifth follows the fourth with no pad byte where the fourth ends even.
std::string ArrangedSave(std::string_view head,
                         const std::vector<std::string>& armies,
                         std::string_view tail_after_marker);

// A savefile whose catalogue fields hold `mission`, padded with zero bytes
// to the field's 32, and `money`.
std::string SaveWith(std::string mission, std::uint16_t money);
// One tag of each kind behind a head of 20 bytes: valid armies, a wrong
// digit, a missing data mark, a fifth army cut short by the end of the
// file, and a tag too near the end for its probe; the tail's marker at an
// odd offset.
std::string MixedTagSave();
// 33 armies one right behind the other, more tags than the index keeps.
std::string ManyTagSave();

// The files a command-line case starts from, by the name the case gets.
struct Scene {
  const char* name;
  void (*make)();
};
// Four armies, the first ending a line with CR LF and the second holding a
// tab: what an editor changes unasked.
std::vector<std::string> SceneArmies();
// Writes army<prefix>1.txt, army<prefix>2.txt, ... with the given bytes.
void WriteArmyFiles(const std::string& prefix,
                    const std::vector<std::string>& armies);
// savegame.3 of the scene's armies behind a head of 300 bytes.
void FourArmySave();
// FourArmySave with its army files edited and an older savegame.x beside.
void FourArmySaveEdited();
// FourArmySave with army files an editor has been at: CR LF made LF, tabs
// expanded to blanks.
void EditorDamagedArmyFiles();
// A savefile of six armies and their army files as extracted.
void SixArmySaveAsExtracted();
// A savefile of three armies and their army files, which no build takes.
void ThreeArmySave();
// FourArmySave with only three army files.
void MissingArmyFile();
// savegame.12 of the scene's armies.
void SaveNumberedTwelve();

struct RunResult {
  int exit_code = -1;
  std::string output;
  // Standard error, where the run captured it; else it goes to the test's.
  std::string errors;
};
// Runs `body` in a child process with `input` on its standard input;
// returns what it wrote to standard output and its exit code. On Windows
// the child runs the test again from its start up to this call, so a test
// must reach its calls the same way every time.
RunResult RunInChild(const std::function<void()>& body, std::string_view input);
// As RunInChild, capturing standard error as well.
RunResult RunInChildWithErrors(const std::function<void()>& body,
                               std::string_view input);
// Runs the built tool in the current directory.
RunResult RunTool(std::string_view input);
// Runs the built tool with these words on its command line, capturing its
// standard error as well.
RunResult RunToolWith(const std::vector<std::string>& words,
                      std::string_view input = {});

// Where RunToolWithOutput sends the tool's standard output.
enum class OutputEnd {
  // Takes no byte: /dev/full on POSIX, a file open only for reading on
  // Windows.
  kRefused,
  // A pipe whose reader has gone, as head leaves it.
  kClosedPipe,
  // On Windows, a named pipe that its server has cut off: writes fail with
  // ERROR_PIPE_NOT_CONNECTED, as they do under wine to a POSIX pipe whose
  // reader has gone. Elsewhere as kClosedPipe.
  kDisconnectedPipe,
};
// As RunToolWith, with standard output going to `end`; the result holds
// no output.
RunResult RunToolWithOutput(const std::vector<std::string>& words,
                            std::string_view input, OutputEnd end);

// Writes savefile "savegame.3" and the army files army3-1.txt, army3-2.txt,
// ... with the given bytes, removes the origin note, then runs build mode
// on them in a child.
RunResult BuildInChild(const std::string& save,
                       const std::vector<std::string>& army_files,
                       OffLayout off_layout = OffLayout::kRefuse);

// Puts the program-wide state back as it is at program start.
void ResetProgramState();
// The state a mode starts from: save number `number` named, scanned,
// the work buffer allocated, the tags classified.
void PrepareSave(std::string_view number);

}  // namespace vortrane

#endif  // VORTRANE_TESTS_FIXTURE_H_
