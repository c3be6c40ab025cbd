// The console on POSIX: standard output and standard input, read a byte at a
// time so that nothing typed ahead is taken from a later prompt.
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <string>

#include "platform/internal.h"
#include "platform/platform.h"

namespace vortrane {
namespace {

constexpr std::uint8_t kEscape = 0x1B;
// How long a code that follows another belongs to the same key, in tenths
// of a second: a terminal sends all codes of a key at once.
constexpr cc_t kFollowingCodeWait = 1;

std::string pending_output;

// The settings found at the start of the key press; a signal handler reads
// them, so they are plain data with a flag.
termios saved_terminal;
volatile sig_atomic_t terminal_altered = 0;

void WriteAll(const char* bytes, std::size_t count) {
  while (count > 0) {
    ssize_t written = write(STDOUT_FILENO, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    // A console that takes no more output leaves nowhere to say so; the
    // files the run writes do not depend on it.
    if (written <= 0) return;
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
}

void WritePadding(std::size_t text_length, int width) {
  if (width > 0 && text_length < static_cast<std::size_t>(width)) {
    pending_output.append(static_cast<std::size_t>(width) - text_length, ' ');
  }
}

// Returns false at the end of the input.
bool ReadByte(std::uint8_t* byte) {
  for (;;) {
    ssize_t got = read(STDIN_FILENO, byte, 1);
    if (got == 1) return true;
    if (got < 0 && errno == EINTR) continue;
    return false;
  }
}

// The terminal delivers each code as it comes, without echo. Signals stay
// on, so that Ctrl-C still ends the run.
void SetKeyMode(cc_t minimum_codes, cc_t wait) {
  termios settings = saved_terminal;
  settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  settings.c_cc[VMIN] = minimum_codes;
  settings.c_cc[VTIME] = wait;
  // A terminal that refuses the settings still delivers the key, after
  // Enter and with echo; the dialogue goes on the same.
  tcsetattr(STDIN_FILENO, TCSANOW, &settings);
}

// The rest of an escape sequence: ESC O letter, or ESC [ parameters and a
// final byte; the Linux console sends F1 to F5 as ESC [ [ letter. A code
// other than O or [ after ESC is the key Alt sent it with.
void SkipEscapeSequence() {
  std::uint8_t byte = 0;
  if (!ReadByte(&byte) || byte != '[') {
    if (byte == 'O') ReadByte(&byte);
    return;
  }
  if (!ReadByte(&byte)) return;
  if (byte == '[') {
    ReadByte(&byte);
    return;
  }
  while ((byte < 0x40 || byte > 0x7E) && ReadByte(&byte)) {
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
  while (continuation_bytes-- > 0 && ReadByte(&byte)) {
  }
}

void WaitForTerminalKey() {
  if (tcgetattr(STDIN_FILENO, &saved_terminal) != 0) return;
  terminal_altered = 1;
  SetKeyMode(1, 0);
  std::uint8_t key = 0;
  if (ReadByte(&key)) {
    SetKeyMode(0, kFollowingCodeWait);
    SkipRestOfKey(key);
  }
  RestoreTerminal();
}

}  // namespace

void FlushConsole() {
  WriteAll(pending_output.data(), pending_output.size());
  pending_output.clear();
}

void RestoreTerminal() {
  if (terminal_altered == 0) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
  terminal_altered = 0;
}

void ClearScreen() {
  if (isatty(STDOUT_FILENO)) pending_output.append("\x1b[2J\x1b[H");
}

void WriteText(std::string_view text, int width) {
  WritePadding(text.size(), width);
  for (char c : text) {
    AppendCp437AsUtf8(static_cast<std::uint8_t>(c), pending_output);
  }
}

void WriteNumber(std::int64_t value, int width) {
  WriteText(std::to_string(value), width);
}

void EndLine() {
  pending_output.push_back('\n');
  FlushConsole();
}

void WriteLine(std::string_view text) {
  WriteText(text);
  EndLine();
}

void WaitForKey() {
  FlushConsole();
  if (isatty(STDIN_FILENO)) {
    WaitForTerminalKey();
    return;
  }
  std::uint8_t key;
  ReadByte(&key);
}

ByteString ReadLine() {
  FlushConsole();
  ByteString line;
  bool kept_carriage_return = false;
  std::uint8_t byte = 0;
  while (ReadByte(&byte) && byte != '\n') {
    kept_carriage_return = false;
    if (line.size() <= kMaxTextLength) {
      line.push_back(static_cast<char>(byte));
      kept_carriage_return = byte == '\r';
    }
  }
  // A CR just before the LF is part of the line end.
  if (byte == '\n' && kept_carriage_return) line.pop_back();
  if (line.size() > kMaxTextLength) line.resize(kMaxTextLength);
  return line;
}

}  // namespace vortrane
