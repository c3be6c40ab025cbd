// Test helpers: scratch directories, savefiles built to order, child runs.
#include "tests/fixture.h"

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "armies/armies.h"
#include "driver/driver.h"
#include "platform/memory.h"
#include "platform/process.h"
#include "platform/testing.h"
#include "platform/text.h"
#include "scanner/scanner.h"

namespace vortrane {

// Gives tests a directory to work in, savefiles built byte by byte, and runs of a function or of
// the built tool in a child process. The file helpers take names relative to the current
// directory, which ScratchDirTest sets for the length of a test. Records from ArmyRecord are
// joined into savefiles by ArrangedSave and others, and the scene functions write these out with
// their army files. On POSIX the child runs go through RunChild, which feeds input from a file and
// reads output from a pipe. Program-wide state is shared by the tests in a process, so SetUp,
// TearDown and PrepareSave reset it.
void ScratchDirTest::SetUp() {
  dir_ = MakeScratchDir();
  ASSERT_FALSE(dir_.empty());
  previous_dir_ = std::filesystem::current_path().string();
  std::filesystem::current_path(dir_);
  ResetProgramState();
}

void ScratchDirTest::TearDown() {
  // Leaves the directory before removing it, as Windows refuses to remove a process's current
  // directory.
  std::filesystem::current_path(previous_dir_);
  std::filesystem::remove_all(dir_);
  ResetProgramState();
}

// Binary mode keeps CR LF and lone LF as given on Windows too. A failed ASSERT returns from this
// helper only: the test is marked failed, but its caller goes on.
void WriteFile(const std::string& name, std::string_view bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << name;
}

// A file that cannot be opened reads as an empty string, just like an empty file; FileExists tells
// the two apart.
std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool FileExists(const std::string& name) {
  return std::filesystem::exists(name);
}

std::vector<std::string> DirectoryNames() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator gives names in no set order, so tests can compare lists only once they are
  // sorted.
  std::sort(names.begin(), names.end());
  return names;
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

Files TreeContents() {
  Files files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(".")) {
    const std::string path =
        entry.path().lexically_relative(".").generic_string();
    // Asked before anything is read, because opening a FIFO that has no writer would block the
    // test.
    if (entry.is_fifo()) {
      files[path] = "|";
    } else if (entry.is_symlink()) {
      // Links are handled ahead of directories because is_directory follows a link, and a link to
      // a directory would show as a plain "/".
      files[path] = "-> " + std::filesystem::read_symlink(entry).string() +
                    ": " + ReadFile(path);
    } else {
      files[path] = entry.is_directory() ? "/" : ReadFile(path);
    }
  }
  return files;
}

std::string ReplaceEvery(std::string text, const std::string& mark,
                         const std::string& by) {
  // Each search starts again at the front, so `by` must not contain `mark`, and `mark` must not be
  // empty, or the loop never ends. Marks formed by a replacement go too: "aabb" with "ab" replaced
  // by nothing becomes "ab", then "".
  for (std::size_t at; (at = text.find(mark)) != std::string::npos;) {
    text.replace(at, mark.size(), by);
  }
  return text;
}

void ReplaceDirectory(const Files& files) {
  // Removing first also matters for names that stay: WriteFile would follow a symbolic link left
  // in place and overwrite the file it leads to.
  for (const std::string& name : DirectoryNames()) std::remove(name.c_str());
  for (const auto& [name, bytes] : files) WriteFile(name, bytes);
}

void ClearDirectory() {
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    std::filesystem::remove_all(entry.path());
  }
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // A CR before the LF stays in the line, and empty lines count: "a\n\nb" gives "a", "" and "b",
  // while "a\n" gives only "a".
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

::testing::AssertionResult SameBytes(const std::string& actual,
                                     const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  // With both ends given, mismatch stops at the end of the shorter string, so "abc" against "abcd"
  // reports offset 3.
  const auto [a, e] = std::mismatch(actual.begin(), actual.end(),
                                    expected.begin(), expected.end());
  auto failure = ::testing::AssertionFailure()
                 << "sizes " << actual.size() << " and " << expected.size()
                 << ", first difference at offset " << (a - actual.begin());
  constexpr std::size_t kShownWhole = 200;
  if (actual.size() < kShownWhole && expected.size() < kShownWhole) {
    failure << ": " << ::testing::PrintToString(actual) << " and "
            << ::testing::PrintToString(expected);
  }
  return failure;
}

// Low byte first, whatever the machine's own order: 300 is 0x012C and becomes 0x2C, 0x01.
std::string Le16(std::uint16_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

std::string ArmyData(std::string_view rest) {
  return "[MERCA" + std::string(rest);
}

// The header takes 8 bytes: "RMY", the digit, the two-byte length and two zero bytes. A given
// `length` changes only the length field, not the data, so a record can claim more than it holds.
std::string ArmyRecord(char digit, std::string_view data, int length) {
  const auto field = static_cast<std::uint16_t>(
      length < 0 ? data.size() : static_cast<std::size_t>(length));
  return std::string("RMY") + digit + Le16(field) + std::string(2, '\0') +
         std::string(data);
}

std::string ArrangedSave(std::string_view head,
                         const std::vector<std::string>& armies,
                         std::string_view tail_after_marker) {
  std::string save(head);
  for (std::size_t i = 0; i < armies.size(); ++i) {
    // The first record follows the head directly, even at an odd offset. Later ones are moved to
    // an even one: behind a head of 20 bytes, a record of ArmyData("one") takes 8 + 9 bytes and
    // ends at 37, so a zero byte goes in and the next starts at 38.
    if (i > 0 && save.size() % 2 != 0) save.push_back('\0');
    // Digits run from 1 to 8 and then start over, so a ninth army has digit 1 again.
    save += ArmyRecord(static_cast<char>('1' + i % 8), armies[i]);
  }
  if (save.size() % 2 != 0) save.push_back('\0');
  return save + "M" + std::string(tail_after_marker);
}

std::string SaveWith(std::string mission, std::uint16_t money) {
  // Resizing pads a short mission and cuts a long one, so `money` stays at offset 20 + 32 + 188 =
  // 240.
  mission.resize(32, '\0');
  return std::string(20, 'h') + mission + std::string(188, 'x') + Le16(money) +
         "rest of the save";
}

std::string MixedTagSave() {
  // The offsets depend on these exact lengths: the fourth army starts at 101, the marker stands at
  // 119, and "RMY7" at 141 has only 10 bytes from its start to the end of the file. Changing any
  // text shifts what follows it.
  return std::string(20, 'h') + ArmyRecord('1', ArmyData("one")) +
         ArmyRecord('9', ArmyData("nine")) + ArmyRecord('1', "[merca") +
         ArmyRecord('2', ArmyData("two")) + ArmyRecord('3', ArmyData("")) +
         std::string(1, '\0') + ArmyRecord('4', ArmyData("four")) + "Mtail" +
         ArmyRecord('5', ArmyData("cut"), 300) + "RMY7" + Le16(5) +
         std::string(4, '\0');
}

std::string ManyTagSave() {
  std::string save;
  for (int i = 0; i < 33; ++i) save += ArmyRecord('1', ArmyData("x"));
  return save + "M";
}

std::vector<std::string> SceneArmies() {
  return {ArmyData("Black Avengers\r\n"), ArmyData("Rijksguard\tx"),
          ArmyData("third"), ArmyData("fourth")};
}

void WriteArmyFiles(const std::string& prefix,
                    const std::vector<std::string>& armies) {
  for (std::size_t i = 0; i < armies.size(); ++i) {
    WriteFile("army" + prefix + std::to_string(i + 1) + ".txt", armies[i]);
  }
}

void FourArmySave() {
  WriteFile("savegame.3",
            ArrangedSave(std::string(300, 'h'), SceneArmies(), "tail"));
}

void FourArmySaveEdited() {
  FourArmySave();
  // The first army grows by 15 bytes and the third shrinks by 4, so a build from this scene meets
  // changes in both directions.
  std::vector<std::string> edited = SceneArmies();
  edited[0] += "one more line\r\n";
  edited[2] = ArmyData("x");
  WriteArmyFiles("3-", edited);
  WriteFile("savegame.x", "an older build");
}

void EditorDamagedArmyFiles() {
  FourArmySave();
  std::vector<std::string> damaged = SceneArmies();
  // Losing the CR makes this army one byte shorter, and the two blanks make the next one byte
  // longer, so the sizes together stay as they were.
  damaged[0] = ArmyData("Black Avengers\n");
  damaged[1] = ArmyData("Rijksguard  x");
  WriteArmyFiles("3-", damaged);
}

void SixArmySaveAsExtracted() {
  std::vector<std::string> armies = SceneArmies();
  armies.push_back(ArmyData("fifth"));
  armies.push_back(ArmyData("sixth"));
  WriteFile("savegame.3", ArrangedSave("head", armies, "t"));
  WriteArmyFiles("3-", armies);
}

void ThreeArmySave() {
  std::vector<std::string> armies = SceneArmies();
  armies.pop_back();
  WriteFile("savegame.3", ArrangedSave("head", armies, "t"));
  WriteArmyFiles("3-", armies);
}

void MissingArmyFile() {
  FourArmySave();
  WriteArmyFiles("3-", {ArmyData("one"), ArmyData("two"), ArmyData("three")});
}

void SaveNumberedTwelve() {
  WriteFile("savegame.12", ArrangedSave("h", SceneArmies(), "t"));
}

// Child processes are made by fork on POSIX; fixture_windows.cc has the
// Windows forms.
#ifndef _WIN32

std::string MakeScratchDir() {
  // An array, not a pointer to a literal, because mkdtemp writes the chosen name over the X's in
  // place.
  char tmpl[] = "/tmp/vortrane-test-XXXXXX";
  return mkdtemp(tmpl) != nullptr ? tmpl : "";
}

namespace {

void WriteAllTo(int fd, std::string_view bytes) {
  // write may take only part of the bytes, so the rest is offered again until none is left or a
  // write fails.
  while (!bytes.empty()) {
    ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

std::string ReadAllFrom(int fd) {
  std::string bytes;
  char chunk[4096];
  ssize_t got;
  while ((got = read(fd, chunk, sizeof chunk)) > 0) bytes.append(chunk, got);
  return bytes;
}

// Standard error goes to a file where `errors` is given, else to the
// test's own.
RunResult RunChild(const std::function<void()>& body, std::string_view input,
                   std::string* errors) {
  // The input goes through a file, so that the child sees its end at once
  // and no pipe can fill up.
  char input_path[] = "/tmp/vortrane-input-XXXXXX";
  int input_fd = mkstemp(input_path);
  WriteAllTo(input_fd, input);
  // The child's descriptor shares this file offset, which writing left at the end; without the
  // rewind the child would read no input.
  lseek(input_fd, 0, SEEK_SET);
  // The open descriptor keeps the file alive without its name, so nothing is left behind even if
  // the test dies.
  unlink(input_path);
  char errors_path[] = "/tmp/vortrane-errors-XXXXXX";
  int errors_fd = errors != nullptr ? mkstemp(errors_path) : -1;
  if (errors_fd >= 0) unlink(errors_path);
  int output[2];
  if (pipe(output) != 0) std::abort();
  // Output still buffered at the fork would be copied into the child and could be written twice.
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    dup2(input_fd, STDIN_FILENO);
    dup2(output[1], STDOUT_FILENO);
    if (errors_fd >= 0) dup2(errors_fd, STDERR_FILENO);
    close(output[0]);
    body();
    // A body that returns ends the child here with code 0, so the child never goes on into the
    // rest of the test.
    EndProgram(0);
  }
  close(input_fd);
  // The read below sees the end only when no process holds the write end, so the parent must give
  // up its own copy.
  close(output[1]);
  RunResult result;
  result.output = ReadAllFrom(output[0]);
  close(output[0]);
  int status = 0;
  // Waiting comes after reading: a child that fills the pipe blocks until someone reads, and would
  // never end.
  waitpid(child, &status, 0);
  // A child ended by a signal gets 128 plus the signal's number, as in a shell: SIGABRT, 6, gives
  // 134.
  result.exit_code =
      WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (errors_fd >= 0) {
    lseek(errors_fd, 0, SEEK_SET);
    *errors = ReadAllFrom(errors_fd);
    close(errors_fd);
  }
  return result;
}

}  // namespace

RunResult RunInChild(const std::function<void()>& body,
                     std::string_view input) {
  return RunChild(body, input, nullptr);
}

RunResult RunInChildWithErrors(const std::function<void()>& body,
                               std::string_view input) {
  std::string errors;
  RunResult result = RunChild(body, input, &errors);
  result.errors = errors;
  return result;
}

RunResult RunTool(std::string_view input) {
  return RunInChild(
      [] {
        execl(VORTRANE_BINARY, VORTRANE_BINARY, static_cast<char*>(nullptr));
        // Reached only when execl fails. _Exit skips the exit handlers and stream buffers that the
        // child inherited from the test program.
        std::_Exit(127);
      },
      input);
}

namespace {

[[noreturn]] void ExecTool(const std::vector<std::string>& words) {
  std::vector<char*> argv = {const_cast<char*>(VORTRANE_BINARY)};
  for (const std::string& word : words) {
    // execv takes pointers to non-const characters, hence the cast. They point into `words`, which
    // must stay unchanged until the call.
    argv.push_back(const_cast<char*>(word.c_str()));
  }
  argv.push_back(nullptr);
  execv(VORTRANE_BINARY, argv.data());
  std::_Exit(127);
}

}  // namespace

RunResult RunToolWith(const std::vector<std::string>& words,
                      std::string_view input) {
  std::string errors;
  RunResult result = RunChild([&words] { ExecTool(words); }, input, &errors);
  result.errors = errors;
  return result;
}

RunResult RunToolWithOutput(const std::vector<std::string>& words,
                            std::string_view input, OutputEnd end) {
  std::string errors;
  RunResult result = RunChild(
      [&words, end] {
        int fd = -1;
        if (end == OutputEnd::kRefused) {
          fd = open("/dev/full", O_WRONLY);
        } else {
          int ends[2];
          // Code 126 marks a failure to set up the output, apart from the 127 of a tool that
          // cannot be started.
          if (pipe(ends) != 0) std::_Exit(126);
          close(ends[0]);
          fd = ends[1];
        }
        // Replaces the pipe that RunChild had put on standard output, which is why the result
        // holds no output.
        if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) std::_Exit(126);
        close(fd);
        ExecTool(words);
      },
      input, &errors);
  result.errors = errors;
  return result;
}

#endif  // _WIN32

RunResult BuildInChild(const std::string& save,
                       const std::vector<std::string>& army_files,
                       OffLayout off_layout) {
  WriteFile("savegame.3", save);
  for (std::size_t i = 0; i < army_files.size(); ++i) {
    WriteFile("army3-" + std::to_string(i + 1) + ".txt", army_files[i]);
  }
  // The note of a build before would speak of another savefile.
  std::remove("army3-origin.txt");
  // Prepared in the caller, before the child is made: the forked child inherits the state, and a
  // Windows child comes through here itself.
  PrepareSave("3");
  return RunInChild([off_layout] { BuildSave(off_layout); }, "");
}

void ResetProgramState() {
  BeginRun();
  ClearArmyIndex();
  SaveNumberText.clear();
  SaveName.clear();
  ArmyFilePrefix = "0-";
  if (WorkBuffer != nullptr) ReleaseBlock(WorkBuffer);
  // Set to null after the release, so that a second reset does not release the same block again.
  WorkBuffer = nullptr;
  SetLargestFreeBlockForTesting(0);
}

void PrepareSave(std::string_view number) {
  ResetProgramState();
  SaveNumberText = ByteString(number);
  // Only the first character of the prefix changes, so "3" gives "3-" and "12" gives "1-". The
  // number must not be empty, and the reset above must have put "0-" in place.
  ArmyFilePrefix[0] = number[0];
  SaveName = JoinText({SavePrefix, number});
  FindArmyTags();
  WorkBuffer = AllocateBlock(WorkBufferSize);
  ClassifyEntries();
}

}  // namespace vortrane
