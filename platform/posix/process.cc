// The start and the end of the process on POSIX, and the signals that end
// it early: an interrupted run must leave no temporary file and no altered
// terminal. The signals of a crash keep their defaults, which the
// sanitizers and libFuzzer put their own reports in place of.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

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

// The signals whose default ends the process and that a user, a script or
// a limit sends a run: the terminal's, kill's, an alarm's, the CPU time
// limit's, and the two a program defines.
constexpr int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,
                                  SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU};

// A signal the caller set to be ignored, as nohup does SIGHUP or a shell
// SIGINT for a job in the background, stays ignored.
void HandleSignals() {
  for (int signal_number : kEndingSignals) {
    if (!IsIgnored(signal_number)) std::signal(signal_number, EndOnSignal);
  }
  // A console that went away, or a file past the size limit, is reported
  // by the write that fails, not by a signal that would end the run in the
  // middle of a file.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

// A standard descriptor the caller left closed would go to the first file
// the run opens, which would then take the console's lines: a savefile
// built with the report inside. /dev/null takes its place, in order, so
// that each open returns the lowest descriptor free, the one closed.
void OpenStandardDescriptors() {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    if (open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) != fd) {
      // Nowhere to say so; the run has not begun.
      std::_Exit(1);
    }
  }
}

}  // namespace

void PrepareProcess() {
  HandleSignals();
  OpenStandardDescriptors();
}

void EndProcess(int code) { std::exit(code); }

std::vector<ByteString> CommandLineWords(int argc, char** argv) {
  if (argc < 1) return {};
  return std::vector<ByteString>(argv + 1, argv + argc);
}

}  // namespace vortrane
