// The end of the run, the same on every side: the console is written out
// and every unfinished output removed, then the process ends or, for a
// harness that runs the program's procedures many times, ProgramEnded is
// thrown.
#include "platform/internal.h"
#include "platform/platform.h"

namespace vortrane {
namespace {

bool end_program_throws = false;

}  // namespace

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
