// The console on POSIX: standard output and standard input, read a byte at a
// time so that nothing typed ahead is taken from a later prompt.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/internal.h"
#include "platform/platform.h"

namespace vortrane {
namespace {

std::string pending_output;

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

}  // namespace

void FlushConsole() {
  WriteAll(pending_output.data(), pending_output.size());
  pending_output.clear();
}

void RestoreTerminal() {}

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
