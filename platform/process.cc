// The end of the run, the same on every side: the console is written out
// and every unfinished output removed, then the process ends or, for a
// harness that runs the program's procedures many times, ProgramEnded is
// thrown. The end for lack of memory does the same without taking memory;
// and the exit codes of trouble, and the environment.
#include "platform/process.h"

#include <cstdlib>
#include <cstring>

#include "platform/internal.h"
#include "platform/memory.h"
#include "platform/testing.h"
#include "platform/text.h"

namespace vortrane {
namespace {

constexpr std::string_view kNothingWritten =
    "vortrane: not enough memory; nothing was written.";
constexpr std::string_view kNothingWrittenAfter =
    "vortrane: not enough memory; nothing was written after ";
constexpr int kToolsTroubleExitCode = 1;

bool end_program_throws = false;
int trouble_exit_code = kToolsTroubleExitCode;

// The line of a failed allocation, in a buffer of its own: whether files
// were written, and the last of them.
std::string_view LackOfMemoryLine() {
  static char line[kNothingWrittenAfter.size() + kMaxTextLength + 2];
  const char* last = LastCommittedOutput();
  if (last[0] == '\0') return kNothingWritten;
  const std::size_t size = std::strlen(last);
  std::memcpy(line, kNothingWrittenAfter.data(), kNothingWrittenAfter.size());
  std::memcpy(line + kNothingWrittenAfter.size(), last, size);
  line[kNothingWrittenAfter.size() + size] = '.';
  return {line, kNothingWrittenAfter.size() + size + 1};
}

[[noreturn]] void EndRun(int code) {
  if (end_program_throws) {
    CloseEveryFile();
    throw ProgramEnded{code};
  }
  RestoreTerminal();
  EndProcess(code);
}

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
  FinishDocument(code);
  FlushConsole();
  code = ReportFailedOutput(code);
  DiscardUnfinishedOutputs();
  EndRun(code);
}

// A second lack of memory while the first is reported, or while the
// process ends, ends it at once: the line is on its way.
// Where the document itself finds no memory, the first line goes where
// warnings go after all.
void EndForLackOfMemory(std::string_view line) {
  static bool ending = false;
  static std::string_view document_line;
  if (ending) {
    if (!document_line.empty()) WriteLineWithoutMemory(document_line);
    std::_Exit(TroubleExitCode());
  }
  ending = true;
  DiscardUnfinishedOutputs();
  RestoreTerminal();
  if (TakeLackOfMemoryLine(line)) {
    document_line = line;
    FinishDocument(TroubleExitCode());
    FlushConsole();
    document_line = {};
  } else {
    WriteLineWithoutMemory(line);
  }
  if (end_program_throws) ending = false;
  EndRun(TroubleExitCode());
}

void EndForFailedAllocation() { EndForLackOfMemory(LackOfMemoryLine()); }

}  // namespace vortrane
