// The POSIX file layer where POSIX has more than Windows: FIFOs in a file's
// place, the permissions of a replaced file, copies the system makes
// between files, a flush that goes on beside the run, and a signal that
// arrives while a temporary file is being created.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/fixture.h"

namespace {

bool terminate_after_create = false;

}  // namespace

// Stands in for the C library's mkostemp in this test program. Once armed,
// it sends the process SIGTERM as soon as the temporary file exists, before
// the file layer has had a chance to note the file's name.
extern "C" int mkostemp(char* path, int flags) {
  using Real = int (*)(char*, int);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "mkostemp"));
  const int fd = real(path, flags);
  if (fd >= 0 && terminate_after_create) raise(SIGTERM);
  return fd;
}

namespace vortrane {
namespace {

using Names = std::vector<std::string>;

class PosixFilesTest : public ScratchDirTest {};

struct FifoCase {
  const char* name;
  std::string fifo;
  std::string answers;
  std::string last_line;
};

void PrintTo(const FifoCase& c, std::ostream* out) { *out << c.name; }

class FifoInAFilesPlace : public PosixFilesTest,
                          public ::testing::WithParamInterface<FifoCase> {};

// Nothing writes to the FIFO: a run that waited for a writer would hang,
// and the alarm ends it instead.
TEST_P(FifoInAFilesPlace, IsRefusedAtOnce) {
  const FifoCase& c = GetParam();
  const std::vector<std::string> armies = {ArmyData("1"), ArmyData("2"),
                                           ArmyData("3"), ArmyData("4")};
  WriteFile("savegame.3", ArrangedSave("h", armies, "t"));
  for (std::size_t i = 0; i < armies.size(); ++i) {
    WriteFile("army3-" + std::to_string(i + 1) + ".txt", armies[i]);
  }
  std::remove(c.fifo.c_str());
  ASSERT_EQ(mkfifo(c.fifo.c_str(), 0600), 0);
  const Names before = DirectoryNames();
  RunResult run = RunInChild(
      [] {
        alarm(20);
        execl(VORTRANE_BINARY, VORTRANE_BINARY, static_cast<char*>(nullptr));
        std::_Exit(127);
      },
      c.answers);
  EXPECT_EQ(run.exit_code, 1);
  const std::string said = c.last_line + "\n";
  EXPECT_TRUE(run.output.size() >= said.size() &&
              run.output.compare(run.output.size() - said.size(), said.size(),
                                 said) == 0)
      << run.output;
  EXPECT_EQ(DirectoryNames(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FifoInAFilesPlace,
    ::testing::Values(FifoCase{"Savefile", "savegame.7", "\n7\ne\n",
                               "savegame.7: is not a regular file"},
                      FifoCase{"ArmyFile", "army3-2.txt", "\n3\nb\n",
                               "army3-2.txt: is not a regular file"}),
    [](const auto& test) { return std::string(test.param.name); });

struct ModeCase {
  const char* name;
  bool exists;
  mode_t mode;  // of the file replaced
  mode_t umask;
  mode_t written;
};

void PrintTo(const ModeCase& c, std::ostream* out) { *out << c.name; }

class OutputMode : public PosixFilesTest,
                   public ::testing::WithParamInterface<ModeCase> {};

TEST_P(OutputMode, IsTheReplacedFilesOrTheUsualOne) {
  const ModeCase& c = GetParam();
  if (c.exists) {
    WriteFile("army3-1.txt", "earlier");
    ASSERT_EQ(chmod("army3-1.txt", c.mode), 0);
  }
  const mode_t previous_umask = umask(c.umask);
  const std::uint8_t bytes[] = {'n', 'e', 'w'};
  FileHandle file = CreateOutput("army3-1.txt");
  WriteBlock(file, bytes, sizeof bytes);
  CommitOutput(file);
  umask(previous_umask);
  struct stat status;
  ASSERT_EQ(stat("army3-1.txt", &status), 0);
  EXPECT_EQ(status.st_mode & 07777, c.written);
  EXPECT_EQ(ReadFile("army3-1.txt"), "new");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputMode,
    ::testing::Values(ModeCase{"NewFile", false, 0, 027, 0640},
                      ModeCase{"PrivateFile", true, 0600, 022, 0600},
                      ModeCase{"ReadOnlyFile", true, 0444, 022, 0444},
                      ModeCase{"FileOpenToAll", true, 0666, 027, 0666},
                      ModeCase{"ExecutableFile", true, 0750, 022, 0750},
                      ModeCase{"SetUserIdBitIsNotCarried", true, 04755, 022,
                               0755}),
    [](const auto& test) { return std::string(test.param.name); });

struct CopyCase {
  const char* name;
  // Where the input lies: beside the output, or on a file system of its
  // own, between which and the output's the system cannot copy.
  std::string input_dir;
  bool through_buffer;
};

void PrintTo(const CopyCase& c, std::ostream* out) { *out << c.name; }

class CopyBetweenFiles : public PosixFilesTest,
                         public ::testing::WithParamInterface<CopyCase> {};

// The buffer is filled with a mark first: where the system copies, the
// bytes never reach it.
TEST_P(CopyBetweenFiles, TakesTheSystemsCopyOrFallsBackToTheBuffer) {
  const CopyCase& c = GetParam();
  const std::string dir = c.input_dir.empty() ? dir_ : c.input_dir;
  struct stat input_dir, output_dir;
  ASSERT_EQ(stat(dir_.c_str(), &output_dir), 0);
  if (stat(dir.c_str(), &input_dir) != 0 ||
      (c.through_buffer && input_dir.st_dev == output_dir.st_dev)) {
    GTEST_SKIP() << "no file system apart from " << dir_;
  }
  const std::string input = dir + "/copied-" + std::to_string(getpid());
  std::string data(1000, 'd');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = "0123456789"[i % 10];
  WriteFile(input, data);
  std::uint8_t buffer[64];
  std::memset(buffer, '#', sizeof buffer);
  FileHandle in = OpenInput(input);
  SetPosition(in, 5);
  FileHandle out = CreateOutput("output");
  CopyFileBytes(in, out, 990, buffer, sizeof buffer);
  CloseFile(in);
  CommitOutput(out);
  std::remove(input.c_str());
  EXPECT_EQ(ReadFile("output"), data.substr(5, 990));
  // 990 bytes in chunks of 64 end with one of 30, the input's last.
  const std::string last_chunk(reinterpret_cast<const char*>(buffer), 30);
  EXPECT_EQ(last_chunk == data.substr(965, 30), c.through_buffer);
  EXPECT_EQ(last_chunk == std::string(30, '#'), !c.through_buffer);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CopyBetweenFiles,
    ::testing::Values(CopyCase{"OnOneFileSystem", "", false},
                      CopyCase{"AcrossFileSystems", "/dev/shm", true}),
    [](const auto& test) { return std::string(test.param.name); });

// Long enough that its flush goes on in a thread of its own.
const std::string& LongOutput() {
  static const std::string bytes(9 << 20, 'L');
  return bytes;
}

FileHandle WriteLongOutput() {
  FileHandle out = CreateOutput("output");
  WriteBlock(out, reinterpret_cast<const std::uint8_t*>(LongOutput().data()),
             LongOutput().size());
  StartFlush(out);
  return out;
}

struct FlushCase {
  const char* name;
  bool fails;
  std::string output;  // of the run
  std::string file;    // what "output" holds afterwards
};

void PrintTo(const FlushCase& c, std::ostream* out) { *out << c.name; }

class FlushBesideTheRun : public PosixFilesTest,
                          public ::testing::WithParamInterface<FlushCase> {};

TEST_P(FlushBesideTheRun, EndsBeforeTheCommitAndReportsItsFailure) {
  const FlushCase& c = GetParam();
  WriteFile("output", "earlier");
  const bool fails = c.fails;
  RunResult run = RunInChild(
      [fails] {
        FileHandle out = WriteLongOutput();
        // The commit's first operation is the end of the flush.
        if (fails) SetFailingFileOperationForTesting(1);
        CommitOutput(out);
      },
      "");
  EXPECT_EQ(run.exit_code, c.fails ? 1 : 0);
  EXPECT_EQ(run.output, c.output);
  EXPECT_EQ(DirectoryNames(), Names{"output"});
  EXPECT_TRUE(
      SameBytes(ReadFile("output"), c.file.empty() ? LongOutput() : c.file));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlushBesideTheRun,
    ::testing::Values(FlushCase{"Succeeds", false, "", ""},
                      FlushCase{"Fails", true,
                                "output: cannot write: Input/output error\n",
                                "earlier"}),
    [](const auto& test) { return std::string(test.param.name); });

// As a run whose read-back fails ends while the flush goes on: the
// temporary file goes, and a harness that goes on finds the run's thread
// and slots free again, round after round.
TEST_F(PosixFilesTest, AnEndDuringAFlushLeavesNoTemporaryFile) {
  RunResult run = RunInChild(
      [] {
        SetEndProgramThrowsForTesting(true);
        for (int round = 0; round < 3; ++round) {
          try {
            WriteLongOutput();
            FailOnFile(ByteString("output"), "given up");
          } catch (const ProgramEnded& ended) {
            WriteLine("ended with " + std::to_string(ended.code));
          }
        }
        SetEndProgramThrowsForTesting(false);
      },
      "");
  const std::string round = "output: given up\nended with 1\n";
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, round + round + round);
  EXPECT_EQ(DirectoryNames(), Names{});
}

TEST_F(PosixFilesTest, ASignalWhileATemporaryFileIsCreatedLeavesNone) {
  WriteFile("army3-1.txt", "earlier");
  RunResult run = RunInChild(
      [] {
        terminate_after_create = true;
        CreateOutput("army3-1.txt");
        terminate_after_create = false;
        WriteLine("the signal did not end the run");
      },
      "");
  EXPECT_EQ(run.exit_code, 128 + SIGTERM);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(DirectoryNames(), Names{"army3-1.txt"});
  EXPECT_EQ(ReadFile("army3-1.txt"), "earlier");
}

}  // namespace
}  // namespace vortrane
