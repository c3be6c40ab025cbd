// The platform's files where its two sides could part ways: reads at an
// offset beside positioned reads, names outside ASCII, directories in the
// way, outputs that are never committed or find no free slot, a commit
// that fails before or after its rename, the temporary files that runs
// killed before leave, copies between files, and the end of a run caught
// by a harness.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/process.h"
#include "platform/testing.h"
#include "tests/fixture.h"

namespace vortrane {
namespace {

using Names = std::vector<std::string>;

class FilesTest : public ScratchDirTest {};

std::string Bytes(const std::uint8_t* from, std::size_t count) {
  return std::string(reinterpret_cast<const char*>(from), count);
}

TEST_F(FilesTest, AReadAtAnOffsetLeavesThePositionAlone) {
  WriteFile("data", "0123456789");
  FileHandle file = OpenInput("data");
  std::uint8_t got[16] = {};
  SetPosition(file, 2);
  EXPECT_EQ(TryReadAt(file, 7, got, 2), 2u);
  EXPECT_EQ(Bytes(got, 2), "78");
  EXPECT_EQ(ReadBlock(file, got, 3), 3u);
  EXPECT_EQ(Bytes(got, 3), "234");
  EXPECT_EQ(TryReadAt(file, 8, got, 5), 2u);
  EXPECT_EQ(TryReadAt(file, 10, got, 5), 0u);
  EXPECT_EQ(TryReadAt(file, 400, got, 5), 0u);
  EXPECT_EQ(ReadBlock(file, got, 16), 5u);
  EXPECT_EQ(Bytes(got, 5), "56789");
  CloseFile(file);
}

TEST_F(FilesTest, ANameTheSearchFindsOpensAgainWhateverItsCharacters) {
  const std::string name = "savegame.\xC3\xA9t\xC3\xA9";  // "été" in UTF-8
  {
    std::ofstream out(std::filesystem::path(u8"savegame.\u00E9t\u00E9"),
                      std::ios::binary);
    out << "summer";
  }
  EXPECT_EQ(FindFiles("SaveGame."), Names{name});
  FileHandle file = OpenInput(name);
  EXPECT_EQ(FileSize(file), 6);
  CloseFile(file);
}

TEST_F(FilesTest, ADirectoryIsNoInputFile) {
  std::filesystem::create_directory("savegame.3");
  FileHandle file = 0;
  EXPECT_FALSE(TryOpenInput("savegame.3", &file));
  RunResult run = RunInChild([] { OpenInput("savegame.3"); }, "");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, "savegame.3: is not a regular file\n");
}

TEST_F(FilesTest, AnOutputNeverCommittedLeavesNoFileBehind) {
  WriteFile("army3-1.txt", "earlier");
  RunResult run = RunInChild(
      [] {
        const std::uint8_t bytes[] = {'n', 'e', 'w'};
        FileHandle first = CreateOutput("army3-1.txt");
        WriteBlock(first, bytes, sizeof bytes);
        FileHandle second = CreateOutput("savegame.x");
        WriteBlock(second, bytes, sizeof bytes);
        EndProgram(1);
      },
      "");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(DirectoryNames(), Names{"army3-1.txt"});
  EXPECT_EQ(ReadFile("army3-1.txt"), "earlier");
}

TEST_F(FilesTest, ACommittedOutputReplacesTheFileWhole) {
  WriteFile("savegame.x", std::string(5000, 'o'));
  const std::uint8_t bytes[] = {'n', 'e', 'w'};
  FileHandle file = CreateOutput("savegame.x");
  WriteBlock(file, bytes, sizeof bytes);
  WriteBlock(file, bytes, 1);
  EXPECT_EQ(OutputPosition(file), 4);
  EXPECT_EQ(ReadFile("savegame.x"), std::string(5000, 'o'));
  CommitOutput(file);
  EXPECT_EQ(ReadFile("savegame.x"), "newn");
  EXPECT_EQ(DirectoryNames(), Names{"savegame.x"});
}

TEST_F(FilesTest, AnOutputWithoutAFreeSlotLeavesNoTemporaryFile) {
  WriteFile("input", "bytes");
  RunResult run = RunInChild(
      [] {
        for (;;) OpenInput("input");
      },
      "");
  EXPECT_EQ(run.output, "input: too many open files\n");
  run = RunInChild(
      [] {
        for (int i = 0; i < 7; ++i) OpenInput("input");
        FileHandle out = CreateOutput("output");
        WriteBlock(out, reinterpret_cast<const std::uint8_t*>("x"), 1);
        CreateOutput("second output");
      },
      "");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, "second output: too many open files\n");
  EXPECT_EQ(DirectoryNames(), Names{"input"});
}

// Each file operation of a commit in turn fails: before the rename the
// earlier file stays, after it the line says that the file is in place.
TEST_F(FilesTest, ACommitThatFailsSaysWhetherTheFileIsInPlace) {
  int written = 0;
  for (std::uint32_t n = 1;; ++n) {
    WriteFile("output", "earlier");
    RunResult run = RunInChild(
        [n] {
          FileHandle file = CreateOutput("output");
          WriteBlock(file, reinterpret_cast<const std::uint8_t*>("new"), 3);
          SetFailingFileOperationForTesting(n);
          CommitOutput(file);
        },
        "");
    SCOPED_TRACE("failing operation " + std::to_string(n));
    EXPECT_EQ(DirectoryNames(), Names{"output"});
    if (run.exit_code == 0) {
      EXPECT_EQ(ReadFile("output"), "new");
      break;
    }
    EXPECT_EQ(run.exit_code, 1);
    const std::string now = ReadFile("output");
    EXPECT_TRUE(now == "new" || now == "earlier") << now;
    const bool in_place = now == "new";
    written += in_place ? 1 : 0;
    EXPECT_EQ(run.output.rfind(
                  "output: written, but its directory could not be flushed: ",
                  0) == 0,
              in_place)
        << run.output;
  }
  EXPECT_GT(written, 0) << "no fault came after the rename";
}

using Words = std::vector<std::string>;

struct LeftoverCase {
  const char* name;
  Words words;
  std::string answers;
  bool removes;  // the leftovers of killed runs
};

void PrintTo(const LeftoverCase& c, std::ostream* out) { *out << c.name; }

class Leftovers : public FilesTest,
                  public ::testing::WithParamInterface<LeftoverCase> {};

Names TemporaryNames() {
  Names names;
  for (const std::string& name : DirectoryNames()) {
    if (name.starts_with(kTemporaryPrefix)) names.push_back(name);
  }
  return names;
}

// A run killed while it writes leaves its temporary file; one still going
// holds its own. A run that writes files removes the first and leaves the
// second; no run lists either as a savefile, and none removes a file of
// the shape of temporary names before, which a player's copies may have.
TEST_P(Leftovers, OfKilledRunsGoWhereARunWritesFiles) {
  const LeftoverCase& c = GetParam();
  const std::vector<std::string> armies = {ArmyData("1"), ArmyData("2"),
                                           ArmyData("3"), ArmyData("4")};
  WriteFile("savegame.3", ArrangedSave("h", armies, "t"));
  for (std::size_t i = 0; i < armies.size(); ++i) {
    WriteFile("army3-" + std::to_string(i + 1) + ".txt", armies[i]);
  }
  RunInChild(
      [] {
        CreateOutput("savegame.x");
        std::_Exit(9);
      },
      "");
  const Names killed = TemporaryNames();
  ASSERT_EQ(killed.size(), 1u);
  const Names old_shapes = {"army3-1.txt.backup", "savegame.x.H7fhA9"};
  for (const std::string& name : old_shapes) WriteFile(name, "kept");
  FileHandle held = CreateOutput("army3-2.txt");
  const Names going = TemporaryNames();
  RunResult run = RunToolWith(c.words, c.answers);
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_EQ(run.output.find(kTemporaryPrefix), std::string::npos) << run.output;
  Names left = going;
  if (c.removes) std::erase(left, killed[0]);
  EXPECT_EQ(TemporaryNames(), left);
  for (const std::string& name : old_shapes) EXPECT_TRUE(FileExists(name));
  DiscardOutput(held);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Leftovers,
    ::testing::Values(
        LeftoverCase{"Extract", {"extract", "3"}, "", true},
        LeftoverCase{"Build", {"build", "3"}, "", true},
        LeftoverCase{"Dialogue", {}, "\n3\nb\n", true},
        LeftoverCase{"Check", {"check", "3"}, "", false},
        LeftoverCase{"Diff", {"diff", "3"}, "", false},
        LeftoverCase{"Show", {"show", "3"}, "", false},
        LeftoverCase{"ShowJson", {"show", "--json", "3"}, "", false},
        LeftoverCase{"ForcedBuild", {"build", "--force", "3"}, "", true},
        LeftoverCase{"List", {"list"}, "", false},
        LeftoverCase{"Help", {"--help"}, "", false}),
    [](const auto& test) { return std::string(test.param.name); });

// Copies from the middle of a file, in chunks of a small buffer where the
// system does not copy between the files itself: the bytes asked for land
// behind what the output already holds, and the position counts them.
TEST_F(FilesTest, ACopyTakesExactlyTheBytesFromTheInputsPosition) {
  std::string data;
  for (int i = 0; i < 300; ++i) data += static_cast<char>('a' + i % 26);
  WriteFile("input", data);
  for (const std::int64_t count : {0, 1, 6, 7, 8, 250}) {
    SCOPED_TRACE(count);
    std::uint8_t buffer[7];
    FileHandle in = OpenInput("input");
    SetPosition(in, 40);
    FileHandle out = CreateOutput("output");
    WriteBlock(out, reinterpret_cast<const std::uint8_t*>("head"), 4);
    CopyFileBytes(in, out, count, buffer, sizeof buffer);
    EXPECT_EQ(OutputPosition(out), 4 + count);
    const std::uint8_t after[] = {'|'};
    WriteBlock(out, after, 1);
    CloseFile(in);
    CommitOutput(out);
    EXPECT_EQ(ReadFile("output"),
              "head" + data.substr(40, static_cast<std::size_t>(count)) + "|");
  }
}

TEST_F(FilesTest, ACopyPastTheInputsEndFailsNamingTheInput) {
  WriteFile("input", "0123456789");
  RunResult run = RunInChild(
      [] {
        std::uint8_t buffer[4];
        FileHandle in = OpenInput("input");
        SetPosition(in, 3);
        FileHandle out = CreateOutput("output");
        CopyFileBytes(in, out, 8, buffer, sizeof buffer);
        CommitOutput(out);
      },
      "");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, "input: ends sooner than its size said\n");
  EXPECT_EQ(DirectoryNames(), Names{"input"});
}

// A harness that catches the end of the run and goes on must find every
// slot free again and no temporary file left, round after round.
TEST_F(FilesTest, AnEndCaughtByAHarnessClosesEveryFile) {
  WriteFile("input", "bytes");
  RunResult run = RunInChild(
      [] {
        SetEndProgramThrowsForTesting(true);
        for (int round = 0; round < 2; ++round) {
          int opened = 0;
          try {
            FileHandle out = CreateOutput("output");
            WriteBlock(out, reinterpret_cast<const std::uint8_t*>("x"), 1);
            for (;; ++opened) OpenInput("input");
          } catch (const ProgramEnded& ended) {
            WriteLine("ended with " + std::to_string(ended.code) + " after " +
                      std::to_string(opened) + " inputs");
          }
        }
        SetEndProgramThrowsForTesting(false);
      },
      "");
  const std::string round =
      "input: too many open files\nended with 1 after 7 inputs\n";
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, round + round);
  EXPECT_EQ(DirectoryNames(), Names{"input"});
}

}  // namespace
}  // namespace vortrane
