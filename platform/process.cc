// The end of the run, the same on every side: the console is written out
// and every unfinished output removed, then the process ends or, for a
// harness that runs the program's procedures many times, ProgramEnded is
// thrown; and the exit codes of trouble, and the environment.
#include <cstdlib>
#include <optional>

#include "platform/internal.h"
#include "platform/platform.h"

namespace vortrane {
namespace {

constexpr int kTroubleExitCode = 1;
constexpr int kNoWorkExitCode = 0;

bool end_program_throws = false;
std::optional<int> command_trouble_exit_code;

}  // namespace

void SetTroubleExitCode(int code) { command_trouble_exit_code = code; }

int TroubleExitCode() {
  return command_trouble_exit_code.value_or(kTroubleExitCode);
}

int NoWorkExitCode() {
  return command_trouble_exit_code.value_or(kNoWorkExitCode);
}

ByteString EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

void SetEndProgramThrowsForTesting(bool throws) { end_program_throws = throws; }

void EndProgram(int code) {
  FlushConsole();
  code = ReportFailedOutput(code);
  DiscardUnfinishedOutputs();
  if (end_program_throws) {
    CloseEveryFile();
    throw ProgramEnded{code};
  }
  RestoreTerminal();
  EndProcess(code);
}

}  // namespace vortrane
