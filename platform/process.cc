// The end of the run, the same on every side: the console is written out
// and every unfinished output removed, then the process ends or, for a
// harness that runs the program's procedures many times, ProgramEnded is
// thrown; and the exit codes of trouble, and the environment.
#include <cstdlib>

#include "platform/internal.h"
#include "platform/platform.h"

namespace vortrane {
namespace {

constexpr int kToolsTroubleExitCode = 1;

bool end_program_throws = false;
int trouble_exit_code = kToolsTroubleExitCode;

}  // namespace

void SetTroubleExitCode(int code) { trouble_exit_code = code; }

int TroubleExitCode() { return trouble_exit_code; }

int NoWorkExitCode() {
  return trouble_exit_code == kToolsTroubleExitCode ? 0 : trouble_exit_code;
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
