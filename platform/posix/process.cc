// The start and the end of the process on POSIX, and the signals that end
// it early: an interrupted run must leave no temporary file and no altered
// terminal.
#include <signal.h>

#include <csignal>
#include <cstdlib>

#include "platform/internal.h"
#include "platform/platform.h"

namespace vortrane {
namespace {

void EndOnSignal(int signal_number) {
  DiscardUnfinishedOutputs();
  RestoreTerminal();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

bool IsIgnored(int signal_number) {
  struct sigaction current;
  return sigaction(signal_number, nullptr, &current) == 0 &&
         current.sa_handler == SIG_IGN;
}

// Runs before main, so that every run is covered from its first step. A
// signal the caller set to be ignored, as nohup does SIGHUP or a shell
// SIGINT for a job in the background, stays ignored.
const bool signals_handled = [] {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    if (!IsIgnored(signal_number)) std::signal(signal_number, EndOnSignal);
  }
  // A console that went away is reported by write, not by a signal that
  // would end the run in the middle of a file.
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}();

}  // namespace

void EndProcess(int code) { std::exit(code); }

std::vector<ByteString> CommandLineWords(int argc, char** argv) {
  if (argc < 1) return {};
  return std::vector<ByteString>(argv + 1, argv + argc);
}

}  // namespace vortrane
