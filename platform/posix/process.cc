// The start and the end of the process on POSIX, and the signals that end
// it early: an interrupted run must leave no temporary file and no altered
// terminal. The signals of a crash keep their defaults, which the
// sanitizers and libFuzzer put their own reports in place of.
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/internal.h"
#include "platform/text.h"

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

constexpr std::string_view kCannotReady = "vortrane: cannot ready ";
constexpr std::string_view kStandardNames[] = {
    "standard input", "standard output", "standard error"};
// Room for the longest name and any cause the system gives.
constexpr std::size_t kReadyLineSize = 160;

// The run has not begun: the line is put together without memory, and
// goes nowhere where standard error is the descriptor that failed.
[[noreturn]] void FailToReady(int fd, int error) {
  char line[kReadyLineSize];
  std::size_t size = 0;
  for (std::string_view part :
       {kCannotReady, kStandardNames[fd], std::string_view(": "),
        std::string_view(std::strerror(error))}) {
    const std::size_t taken = std::min(part.size(), sizeof line - size);
    std::memcpy(line + size, part.data(), taken);
    size += taken;
  }
  WriteLineDirectly(ConsoleStream::kError, {line, size});
  std::_Exit(TroubleExitCode());
}

// A standard descriptor the caller left closed would go to the first file
// the run opens, which would then take the console's lines: a savefile
// built with the report inside. /dev/null takes its place, in order, so
// that each open returns the lowest descriptor free, the one closed.
void OpenStandardDescriptors() {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    if (errno != EBADF) FailToReady(fd, errno);
    const int opened =
        open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    // Another descriptor than the closed one leaves that one closed.
    if (opened != fd) FailToReady(fd, opened == -1 ? errno : EBADF);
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
