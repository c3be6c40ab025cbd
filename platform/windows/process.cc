// The start and the end of the process on Windows, and the console events
// that end it early: an interrupted run must leave no temporary file behind.
#include <windows.h>
// shellapi.h needs what windows.h defines.
#include <shellapi.h>

#include <cstdlib>

#include "platform/internal.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/windows/wide.h"

namespace vortrane {
namespace {

// The exit code Windows gives a process that Ctrl-C ends.
constexpr UINT kInterruptedExitCode = 0xC000013A;

// Runs on a thread of its own while the run goes on, so it takes the
// outputs from the run for good, and ends the process itself rather than
// let the run write into a file just removed.
BOOL WINAPI EndOnConsoleEvent(DWORD) {
  HoldOutputsUntilExit();
  DiscardUnfinishedOutputs();
  RestoreTerminal();
  ExitProcess(kInterruptedExitCode);
}

}  // namespace

void PrepareProcess() { SetConsoleCtrlHandler(EndOnConsoleEvent, TRUE); }

void EndProcess(int code) { std::exit(code); }

// The arguments main receives are in the system's code page, which loses
// what it cannot show; the wide command line keeps every character.
std::vector<ByteString> CommandLineWords(int, char**) {
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<ByteString> result;
  if (words == nullptr) return result;
  for (int i = 1; i < count; ++i) {
    result.push_back(BytesFromWide(words[i], kUtf8CodePage));
  }
  LocalFree(words);
  return result;
}

}  // namespace vortrane
