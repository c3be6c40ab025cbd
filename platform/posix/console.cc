// The console on POSIX: standard output and standard input, and the key
// read raw at a terminal.
#include "platform/console.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/internal.h"
#include "platform/posix/signals_held.h"
#include "platform/process.h"
#include "platform/text.h"

namespace vortrane {
namespace {

constexpr std::uint8_t kEscape = 0x1B;
// How long a code that follows another belongs to the same key, in tenths
// of a second: a terminal sends all codes of a key at once.
constexpr cc_t kFollowingCodeWait = 1;

// The settings found at the start of the key press, and those the key is
// read with; signal handlers read them, so they are plain data with a flag.
termios saved_terminal;
termios key_settings;
volatile sig_atomic_t terminal_altered = 0;

// A run stopped at the key prompt (Ctrl-Z) and continued (fg) finds the
// terminal as the shell left it, in line mode: the key mode is put back,
// or the key would need Enter, and that Enter would answer the next prompt.
void ResumeKeyMode(int) {
  const int error = errno;
  if (terminal_altered != 0) tcsetattr(STDIN_FILENO, TCSANOW, &key_settings);
  errno = error;
}

// Returns 0, or the errno of the write that failed.
int WriteAll(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    ssize_t written = write(fd, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return EIO;
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return 0;
}

// The terminal delivers each code as it comes, without echo. Signals stay
// on, so that Ctrl-C still ends the run.
void SetKeyMode(cc_t minimum_codes, cc_t wait) {
  // The terminal's mode and the record of it change together, so that the
  // handler of SIGCONT never finds one without the other.
  const SignalsHeld held(SIGCONT);
  key_settings = saved_terminal;
  key_settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  key_settings.c_cc[VMIN] = minimum_codes;
  key_settings.c_cc[VTIME] = wait;
  terminal_altered = 1;
  // A terminal that refuses the settings still delivers the key, after
  // Enter and with echo; the dialogue goes on the same.
  tcsetattr(STDIN_FILENO, TCSANOW, &key_settings);
}

// The rest of an escape sequence: ESC O letter, or ESC [ parameters and a
// final byte; the Linux console sends F1 to F5 as ESC [ [ letter. A code
// other than O or [ after ESC is the key Alt sent it with.
void SkipEscapeSequence() {
  std::uint8_t byte = 0;
  if (!ReadInputByte(&byte) || byte != '[') {
    if (byte == 'O') ReadInputByte(&byte);
    return;
  }
  if (!ReadInputByte(&byte)) return;
  if (byte == '[') {
    ReadInputByte(&byte);
    return;
  }
  while ((byte < 0x40 || byte > 0x7E) && ReadInputByte(&byte)) {
  }
}

// A character outside ASCII arrives as several UTF-8 bytes. In the timed
// mode the key ends when no further code comes within the wait.
void SkipRestOfKey(std::uint8_t first) {
  if (first == kEscape) {
    SkipEscapeSequence();
    return;
  }
  int continuation_bytes = first >= 0xF0   ? 3
                           : first >= 0xE0 ? 2
                           : first >= 0xC0 ? 1
                                           : 0;
  std::uint8_t byte = 0;
  while (continuation_bytes-- > 0 && ReadInputByte(&byte)) {
  }
}

void WaitForTerminalKey() {
  if (tcgetattr(STDIN_FILENO, &saved_terminal) != 0) return;
  struct sigaction resume = {};
  resume.sa_handler = ResumeKeyMode;
  resume.sa_flags = SA_RESTART;
  sigemptyset(&resume.sa_mask);
  sigaction(SIGCONT, &resume, nullptr);
  SetKeyMode(1, 0);
  std::uint8_t key = 0;
  if (ReadInputByte(&key)) {
    SetKeyMode(0, kFollowingCodeWait);
    SkipRestOfKey(key);
  }
  RestoreTerminal();
}

}  // namespace

bool ReadInputByte(std::uint8_t* byte) {
  for (;;) {
    ssize_t got = read(STDIN_FILENO, byte, 1);
    if (got == 1) return true;
    if (got < 0 && errno == EINTR) continue;
    return false;
  }
}

void FlushConsole() {
  const int fd = pending_console_stream == ConsoleStream::kError
                     ? STDERR_FILENO
                     : STDOUT_FILENO;
  const int error = WriteAll(fd, pending_console_output.data(),
                             pending_console_output.size());
  pending_console_output.clear();
  // Standard error that takes no more leaves nowhere to say so; the files
  // the run writes do not depend on either stream.
  if (error != 0 && error != EPIPE && fd == STDOUT_FILENO) {
    NoteFailedOutput(std::strerror(error));
  }
}

void WriteLineDirectly(ConsoleStream stream, std::string_view line) {
  const int fd =
      stream == ConsoleStream::kError ? STDERR_FILENO : STDOUT_FILENO;
  if (WriteAll(fd, line.data(), line.size()) == 0) WriteAll(fd, "\n", 1);
}

void RestoreTerminal() {
  if (terminal_altered == 0) return;
  const SignalsHeld held(SIGCONT);
  tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
  terminal_altered = 0;
}

void ClearScreen() {
  if (isatty(STDOUT_FILENO)) pending_console_output.append("\x1b[2J\x1b[H");
}

bool OutputTakesColour() {
  const ByteString terminal = EnvironmentValue("TERM");
  return isatty(STDOUT_FILENO) && !terminal.empty() && terminal != "dumb";
}

bool InputAndOutputAreTerminal() {
  return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

// A terminal takes the escape codes.
bool WriteInWindowColours(Colour, std::string_view) { return false; }

void EndLine() {
  pending_console_output.push_back('\n');
  FlushConsole();
}

void WaitForKey() {
  FlushConsole();
  if (isatty(STDIN_FILENO)) {
    WaitForTerminalKey();
    return;
  }
  std::uint8_t key;
  ReadInputByte(&key);
}

}  // namespace vortrane
