// The tool started with a standard descriptor closed, as `>&-` or a
// careless caller leaves it: no file of the run may take its place and
// receive the console's lines.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/process.h"
#include "tests/fixture.h"

namespace vortrane {
namespace {

struct ClosedCase {
  const char* name;
  std::vector<int> closed;
};
void PrintTo(const ClosedCase& c, std::ostream* out) { *out << c.name; }

class ClosedDescriptor : public ScratchDirTest,
                         public ::testing::WithParamInterface<ClosedCase> {};

// Army files whose line ends an editor changed: the build writes warnings
// as well as its report while savegame.x is open.
void WriteEditedSave() {
  const std::vector<std::string> armies = {ArmyData("one\r\n"), ArmyData("two"),
                                           ArmyData("three"), ArmyData("four")};
  WriteFile("savegame.3", ArrangedSave("head", armies, "tail"));
  WriteFile("army3-1.txt", ArmyData("one\nedited\n"));
  for (int i = 1; i < 4; ++i) {
    WriteFile("army3-" + std::to_string(i + 1) + ".txt", armies[i]);
  }
}

TEST_P(ClosedDescriptor, BuildsTheSameSavefile) {
  WriteEditedSave();
  RunResult open_run = RunToolWith({"build", "3"});
  ASSERT_EQ(open_run.exit_code, 0) << open_run.errors;
  const std::string built = ReadFile("savegame.x");
  std::remove("savegame.x");
  const std::vector<int> closed = GetParam().closed;
  RunResult run = RunInChild(
      [&closed] {
        for (int fd : closed) close(fd);
        execl(VORTRANE_BINARY, VORTRANE_BINARY, "build", "3",
              static_cast<char*>(nullptr));
        std::_Exit(127);
      },
      "");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(SameBytes(ReadFile("savegame.x"), built));
  EXPECT_EQ(DirectoryNames(), (std::vector<std::string>{
                                  "army3-1.txt", "army3-2.txt", "army3-3.txt",
                                  "army3-4.txt", "army3-origin.txt",
                                  "savegame.3", "savegame.x"}));
}

INSTANTIATE_TEST_SUITE_P(
    Descriptors, ClosedDescriptor,
    ::testing::Values(
        ClosedCase{"input", {STDIN_FILENO}},
        ClosedCase{"output", {STDOUT_FILENO}},
        ClosedCase{"errors", {STDERR_FILENO}},
        ClosedCase{"output_and_errors", {STDOUT_FILENO, STDERR_FILENO}},
        ClosedCase{"all_three", {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}}),
    [](const auto& test) { return std::string(test.param.name); });

// With no descriptor left to open, /dev/null cannot take the closed one's
// place: the start says which and why, and the run does not begin.
struct UnreadyCase {
  const char* name;
  int closed;
  std::string line;
};
void PrintTo(const UnreadyCase& c, std::ostream* out) { *out << c.name; }

class UnreadyDescriptor : public ::testing::TestWithParam<UnreadyCase> {};

TEST_P(UnreadyDescriptor, EndsTheStartWithALineNamingIt) {
  const int closed = GetParam().closed;
  RunResult run = RunInChildWithErrors(
      [closed] {
        close(closed);
        const rlimit none = {0, 0};
        if (setrlimit(RLIMIT_NOFILE, &none) != 0) std::_Exit(126);
        PrepareProcess();
        WriteLine("the run began");
      },
      "");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.errors, GetParam().line + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Descriptors, UnreadyDescriptor,
    ::testing::Values(
        UnreadyCase{"input", STDIN_FILENO,
                    "vortrane: cannot ready standard input: Too many open "
                    "files"},
        UnreadyCase{"output", STDOUT_FILENO,
                    "vortrane: cannot ready standard output: Too many open "
                    "files"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace vortrane
