// The tool started with signals set to be ignored, as nohup or a shell's
// background job starts it: those signals stay ignored, the others still
// end the run.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "tests/fixture.h"

namespace vortrane {
namespace {

constexpr char kKeyPrompt[] = "Any key to continue...";
constexpr auto kPatience = std::chrono::seconds(10);

// Reads the child's output until it holds `text`; false when it ends or
// takes too long first.
bool ReadUntil(int fd, const std::string& text, std::string& output) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (output.find(text) == std::string::npos) {
    pollfd ready{fd, POLLIN, 0};
    if (std::chrono::steady_clock::now() > deadline ||
        poll(&ready, 1, 1000) < 0) {
      return false;
    }
    if (ready.revents == 0) continue;
    char chunk[4096];
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got <= 0) return false;
    output.append(chunk, static_cast<std::size_t>(got));
  }
  return true;
}

void ReadToEnd(int fd, std::string& output) {
  char chunk[4096];
  ssize_t got;
  while ((got = read(fd, chunk, sizeof chunk)) > 0) {
    output.append(chunk, static_cast<std::size_t>(got));
  }
}

struct IgnoredCase {
  const char* name;
  int ignored;  // 0: none
  int sent;
  int exit_code;
};

void PrintTo(const IgnoredCase& c, std::ostream* out) { *out << c.name; }

class IgnoredSignal : public ScratchDirTest,
                      public ::testing::WithParamInterface<IgnoredCase> {};

// The signal reaches the tool while it waits for the opening key, after
// it has set up its handling of signals.
TEST_P(IgnoredSignal, StaysIgnored) {
  const IgnoredCase& c = GetParam();
  const std::vector<std::string> armies = {ArmyData("1"), ArmyData("2"),
                                           ArmyData("3"), ArmyData("4")};
  WriteFile("savegame.3", ArrangedSave("h", armies, "t"));
  int input[2];
  int output[2];
  ASSERT_EQ(pipe(input), 0);
  ASSERT_EQ(pipe(output), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // As the caller of the tests left it, or not.
    std::signal(c.sent, SIG_DFL);
    if (c.ignored != 0) std::signal(c.ignored, SIG_IGN);
    dup2(input[0], STDIN_FILENO);
    dup2(output[1], STDOUT_FILENO);
    close(input[1]);
    close(output[0]);
    execl(VORTRANE_BINARY, VORTRANE_BINARY, static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  close(input[0]);
  close(output[1]);
  std::string said;
  EXPECT_TRUE(ReadUntil(output[0], kKeyPrompt, said)) << said;
  kill(child, c.sent);
  const std::string answers = "\n3\ne\n";
  // A tool that the signal has ended takes no answers; its exit code tells
  // what happened.
  const ssize_t written = write(input[1], answers.data(), answers.size());
  static_cast<void>(written);
  close(input[1]);
  ReadToEnd(output[0], said);
  close(output[0]);
  int status = 0;
  waitpid(child, &status, 0);
  const int code =
      WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  EXPECT_EQ(code, c.exit_code);
  EXPECT_EQ(FileExists("army3-4.txt"), c.exit_code == 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IgnoredSignal,
    ::testing::Values(
        IgnoredCase{"Hangup", SIGHUP, SIGHUP, 0},
        IgnoredCase{"Interrupt", SIGINT, SIGINT, 0},
        IgnoredCase{"Quit", SIGQUIT, SIGQUIT, 0},
        IgnoredCase{"Terminate", SIGTERM, SIGTERM, 0},
        IgnoredCase{"Alarm", SIGALRM, SIGALRM, 0},
        IgnoredCase{"User1", SIGUSR1, SIGUSR1, 0},
        IgnoredCase{"User2", SIGUSR2, SIGUSR2, 0},
        IgnoredCase{"CpuLimit", SIGXCPU, SIGXCPU, 0},
        IgnoredCase{"HangupIgnoredTerminateSent", SIGHUP, SIGTERM,
                    128 + SIGTERM},
        IgnoredCase{"NoneIgnored", 0, SIGHUP, 128 + SIGHUP},
        IgnoredCase{"NoneIgnoredAlarmSent", 0, SIGALRM, 128 + SIGALRM},
        IgnoredCase{"NoneIgnoredUser1Sent", 0, SIGUSR1, 128 + SIGUSR1},
        IgnoredCase{"NoneIgnoredUser2Sent", 0, SIGUSR2, 128 + SIGUSR2},
        IgnoredCase{"NoneIgnoredCpuLimitSent", 0, SIGXCPU, 128 + SIGXCPU},
        // The size limit's signal is not one that ends a run: a write past
        // the limit fails instead, and the run ends with its line.
        IgnoredCase{"NoneIgnoredFileSizeLimitSent", 0, SIGXFSZ, 0}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace vortrane
