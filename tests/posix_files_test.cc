// The POSIX file layer where POSIX has more than Windows: FIFOs in a file's
// place, the permissions of a replaced file, copies the system makes
// between files, a flush that goes on beside the run, a file that cannot
// be examined, a limit of the size of files, and a signal that arrives
// while a temporary file is being created.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/testing.h"
#include "platform/text.h"
#include "tests/fixture.h"

namespace {

// The signal that the next temporary file brings, 0 for none.
int signal_after_create = 0;
// The file whose examination fails, where `examination_fails`.
bool examination_fails = false;
dev_t failing_device = 0;
ino_t failing_inode = 0;

}  // namespace

// Stands in for the C library's fstat in this test program. Once armed, it
// fails with EIO on the one file picked, as a failing disk may.
extern "C" int fstat(int fd, struct stat* status) noexcept {
  using Real = int (*)(int, struct stat*);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "fstat"));
  const int result = real(fd, status);
  if (result == 0 && examination_fails && status->st_dev == failing_device &&
      status->st_ino == failing_inode) {
    errno = EIO;
    return -1;
  }
  return result;
}

// Stands in for the C library's mkostemp in this test program. Once armed,
// it sends the process a signal as soon as the temporary file exists,
// before the file layer has had a chance to note the file's name.
extern "C" int mkostemp(char* path, int flags) {
  using Real = int (*)(char*, int);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "mkostemp"));
  const int fd = real(path, flags);
  if (fd >= 0 && signal_after_create != 0) raise(signal_after_create);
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

struct ExaminationCase {
  const char* name;
  std::string examined;  // the file whose examination fails
};

void PrintTo(const ExaminationCase& c, std::ostream* out) { *out << c.name; }

class FailedExamination
    : public PosixFilesTest,
      public ::testing::WithParamInterface<ExaminationCase> {};

// A file that is there but cannot be examined is no file that is missing:
// taken for one, an edited army file would be replaced with no copy kept,
// and a kept copy replaced by the next.
TEST_P(FailedExamination, EndsTheExtractionNamingTheFile) {
  const ExaminationCase& c = GetParam();
  const std::vector<std::string> armies = {ArmyData("1"), ArmyData("2"),
                                           ArmyData("3"), ArmyData("4")};
  WriteFile("savegame.3", ArrangedSave("h", armies, "t"));
  WriteFile("army3-1.txt", ArmyData("1, edited again"));
  WriteFile("army3-1.txt.bak", ArmyData("1, edited"));
  const Names before = DirectoryNames();
  struct stat examined;
  ASSERT_EQ(stat(c.examined.c_str(), &examined), 0);
  RunResult run = RunInChild(
      [&examined] {
        PrepareSave("3");
        failing_device = examined.st_dev;
        failing_inode = examined.st_ino;
        examination_fails = true;
        ExtractArmies();
      },
      "");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, c.examined + ": cannot open: Input/output error\n");
  EXPECT_EQ(DirectoryNames(), before);
  EXPECT_EQ(ReadFile("army3-1.txt"), ArmyData("1, edited again"));
  EXPECT_EQ(ReadFile("army3-1.txt.bak"), ArmyData("1, edited"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedExamination,
    ::testing::Values(ExaminationCase{"Savefile", "savegame.3"},
                      ExaminationCase{"EarlierArmyFile", "army3-1.txt"},
                      ExaminationCase{"KeptCopy", "army3-1.txt.bak"}),
    [](const auto& test) { return std::string(test.param.name); });

struct SizeLimitCase {
  const char* name;
  std::vector<std::string> words;
  std::string last_line;
};

void PrintTo(const SizeLimitCase& c, std::ostream* out) { *out << c.name; }

class FileSizeLimit : public PosixFilesTest,
                      public ::testing::WithParamInterface<SizeLimitCase> {};

// As `ulimit -f`: a write past the limit fails, where the limit's signal
// would end the run in the middle of the file and leave its temporary
// file, and the run ends with its line. The second army, and so a build
// of the save, pass the limit.
TEST_P(FileSizeLimit, EndsTheRunWithTheWritesLine) {
  const SizeLimitCase& c = GetParam();
  constexpr rlim_t kLimit = 10000;
  const std::vector<std::string> armies = {
      ArmyData("1"), ArmyData(std::string(kLimit, '2')), ArmyData("3"),
      ArmyData("4")};
  WriteFile("savegame.3", ArrangedSave("h", armies, "t"));
  WriteFile("savegame.x", "an earlier build");
  for (std::size_t i = 0; i < armies.size(); ++i) {
    WriteFile("army3-" + std::to_string(i + 1) + ".txt", armies[i]);
  }
  const Names before = DirectoryNames();
  std::vector<char*> argv = {const_cast<char*>(VORTRANE_BINARY)};
  for (const std::string& word : c.words) {
    argv.push_back(const_cast<char*>(word.c_str()));
  }
  argv.push_back(nullptr);
  RunResult run = RunInChildWithErrors(
      [&argv] {
        const rlimit file_size = {kLimit, kLimit};
        setrlimit(RLIMIT_FSIZE, &file_size);
        execv(VORTRANE_BINARY, argv.data());
        std::_Exit(127);
      },
      "");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.errors, c.last_line + "\n");
  EXPECT_EQ(DirectoryNames(), before);
  EXPECT_EQ(ReadFile("army3-2.txt"), armies[1]);
  EXPECT_EQ(ReadFile("savegame.x"), "an earlier build");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileSizeLimit,
    ::testing::Values(SizeLimitCase{"Extraction",
                                    {"extract", "3"},
                                    "army3-2.txt: cannot write: File too "
                                    "large"},
                      SizeLimitCase{"Build",
                                    {"build", "3"},
                                    "savegame.x: cannot write: File too "
                                    "large"}),
    [](const auto& test) { return std::string(test.param.name); });

struct SignalCase {
  const char* name;
  int signal_number;
};

void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

class SignalWhileCreating : public PosixFilesTest,
                            public ::testing::WithParamInterface<SignalCase> {
};

// Every signal that ends a run: a user's, a script's, an alarm's and the CPU
// time limit's.
TEST_P(SignalWhileCreating, LeavesNoTemporaryFile) {
  const int signal_number = GetParam().signal_number;
  WriteFile("army3-1.txt", "earlier");
  RunResult run = RunInChild(
      [signal_number] {
        signal_after_create = signal_number;
        CreateOutput("army3-1.txt");
        signal_after_create = 0;
        WriteLine("the signal did not end the run");
      },
      "");
  EXPECT_EQ(run.exit_code, 128 + signal_number);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(DirectoryNames(), Names{"army3-1.txt"});
  EXPECT_EQ(ReadFile("army3-1.txt"), "earlier");
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalWhileCreating,
    ::testing::Values(SignalCase{"Hangup", SIGHUP},
                      SignalCase{"Interrupt", SIGINT},
                      SignalCase{"Quit", SIGQUIT},
                      SignalCase{"Terminate", SIGTERM},
                      SignalCase{"Alarm", SIGALRM},
                      SignalCase{"User1", SIGUSR1},
                      SignalCase{"User2", SIGUSR2},
                      SignalCase{"CpuLimit", SIGXCPU}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace vortrane
