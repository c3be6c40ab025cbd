// The console on Windows. At a console window, text goes out in UTF-16, so
// that every code page 437 glyph shows whatever code page the window uses,
// colours are the window's own, and a key is one key-down event. Piped, the
// bytes are those of the POSIX side but for CR LF line ends.
#include "platform/console.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/internal.h"
#include "platform/windows/wide.h"

namespace vortrane {
namespace {

constexpr char kLineEnd[] = "\r\n";
constexpr char kUnmappedCharacter = '?';
constexpr WORD kForeground =
    FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE | FOREGROUND_INTENSITY;

// The window whose colours a line has changed, and the colours it had, for
// the handler of Ctrl-C to put back.
HANDLE coloured_window = nullptr;
WORD window_colours = 0;

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

// Each returns ERROR_SUCCESS, or the error of the write that failed.
DWORD WriteToConsoleWindow(HANDLE out, const std::string& utf8) {
  std::wstring wide = WideFromUtf8(utf8);
  const wchar_t* next = wide.data();
  DWORD left = static_cast<DWORD>(wide.size());
  while (left > 0) {
    DWORD written = 0;
    if (!WriteConsoleW(out, next, left, &written, nullptr)) {
      return GetLastError();
    }
    if (written == 0) return ERROR_WRITE_FAULT;
    next += written;
    left -= written;
  }
  return ERROR_SUCCESS;
}

DWORD WriteToFile(HANDLE out, std::string_view bytes) {
  const char* next = bytes.data();
  DWORD left = static_cast<DWORD>(bytes.size());
  while (left > 0) {
    DWORD written = 0;
    if (!WriteFile(out, next, left, &written, nullptr)) return GetLastError();
    if (written == 0) return ERROR_WRITE_FAULT;
    next += written;
    left -= written;
  }
  return ERROR_SUCCESS;
}

// A pipe whose reader went away, as head leaves it. Windows says so in
// more than one way, and wine reports a POSIX pipe's reader gone as a pipe
// no longer connected.
bool IsClosedPipe(DWORD error) {
  return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE ||
         error == ERROR_PIPE_NOT_CONNECTED;
}

// Returns false at the end of the input; a pipe whose writer has gone is
// its end too.
bool ReadPipedByte(std::uint8_t* byte) {
  DWORD got = 0;
  return ReadFile(GetStdHandle(STD_INPUT_HANDLE), byte, 1, &got, nullptr) &&
         got == 1;
}

// The console edits the line itself and hands it over after Enter, with
// CR LF at its end; what is read here one character at a time it holds
// until asked for.
bool ReadConsoleByte(std::uint8_t* byte) {
  wchar_t typed = 0;
  DWORD got = 0;
  if (!ReadConsoleW(GetStdHandle(STD_INPUT_HANDLE), &typed, 1, &got, nullptr) ||
      got != 1) {
    return false;
  }
  char converted = kUnmappedCharacter;
  BOOL unmapped = FALSE;
  WideCharToMultiByte(kConsoleCodePage, 0, &typed, 1, &converted, 1, nullptr,
                      &unmapped);
  *byte = static_cast<std::uint8_t>(unmapped ? kUnmappedCharacter : converted);
  return true;
}

// Shift, Ctrl, Alt and the lock keys alone are no key press: they only
// change the key that follows.
bool IsModifierOnly(WORD virtual_key) {
  switch (virtual_key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
      return true;
    default:
      return false;
  }
}

// A key arrives as one event, however many codes a terminal would send for
// it, so F1 and the cursor keys are taken whole. Reading events does not
// echo them.
void WaitForConsoleKey(HANDLE in) {
  for (;;) {
    INPUT_RECORD record;
    DWORD got = 0;
    if (!ReadConsoleInputW(in, &record, 1, &got) || got != 1) return;
    if (record.EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    if (key.bKeyDown && !IsModifierOnly(key.wVirtualKeyCode)) return;
  }
}

void ClearConsoleWindow(HANDLE out) {
  CONSOLE_SCREEN_BUFFER_INFO screen;
  if (!GetConsoleScreenBufferInfo(out, &screen)) return;
  const DWORD cells =
      static_cast<DWORD>(screen.dwSize.X) * static_cast<DWORD>(screen.dwSize.Y);
  const COORD origin = {0, 0};
  DWORD done = 0;
  FillConsoleOutputCharacterW(out, L' ', cells, origin, &done);
  FillConsoleOutputAttribute(out, screen.wAttributes, cells, origin, &done);
  SetConsoleCursorPosition(out, origin);
}

// The colours of `colour` on the window's background; bold is the brighter
// form of the window's text colour. Every console takes them, where not
// every one takes escape codes.
WORD WindowColours(Colour colour, WORD found) {
  const WORD background = found & static_cast<WORD>(~kForeground);
  switch (colour) {
    case Colour::kPlain:
      break;
    case Colour::kBold:
      return found | FOREGROUND_INTENSITY;
    case Colour::kCyan:
      return background | FOREGROUND_GREEN | FOREGROUND_BLUE;
    case Colour::kRed:
      return background | FOREGROUND_RED;
    case Colour::kGreen:
      return background | FOREGROUND_GREEN;
  }
  return found;
}

HANDLE StreamHandle(ConsoleStream stream) {
  return GetStdHandle(stream == ConsoleStream::kOutput ? STD_OUTPUT_HANDLE
                                                       : STD_ERROR_HANDLE);
}

}  // namespace

// Windows sets no TERM; a console window always shows its colours.
bool OutputTakesColour() { return IsConsole(GetStdHandle(STD_OUTPUT_HANDLE)); }

bool InputAndOutputAreTerminal() {
  return IsConsole(GetStdHandle(STD_INPUT_HANDLE)) &&
         IsConsole(GetStdHandle(STD_OUTPUT_HANDLE));
}

bool WriteInWindowColours(Colour colour, std::string_view shown) {
  HANDLE out = StreamHandle(pending_console_stream);
  CONSOLE_SCREEN_BUFFER_INFO screen;
  if (!IsConsole(out) || !GetConsoleScreenBufferInfo(out, &screen)) {
    return false;
  }
  FlushConsole();
  window_colours = screen.wAttributes;
  coloured_window = out;
  SetConsoleTextAttribute(out, WindowColours(colour, screen.wAttributes));
  pending_console_output.append(shown);
  FlushConsole();
  RestoreTerminal();
  return true;
}

bool ReadInputByte(std::uint8_t* byte) {
  if (IsConsole(GetStdHandle(STD_INPUT_HANDLE))) return ReadConsoleByte(byte);
  return ReadPipedByte(byte);
}

void FlushConsole() {
  const bool to_output = pending_console_stream == ConsoleStream::kOutput;
  HANDLE out = StreamHandle(pending_console_stream);
  const DWORD error = IsConsole(out)
                          ? WriteToConsoleWindow(out, pending_console_output)
                          : WriteToFile(out, pending_console_output);
  pending_console_output.clear();
  // Standard error that takes no more leaves nowhere to say so; the files
  // the run writes do not depend on either stream.
  if (error != ERROR_SUCCESS && !IsClosedPipe(error) && to_output) {
    NoteFailedOutput(ErrorCause(error));
  }
}

// A console window takes ASCII in any code page, byte for byte.
void WriteLineDirectly(ConsoleStream stream, std::string_view line) {
  HANDLE out = StreamHandle(stream);
  if (!IsConsole(out)) {
    if (WriteToFile(out, line) == ERROR_SUCCESS) WriteToFile(out, kLineEnd);
    return;
  }
  DWORD written = 0;
  WriteConsoleA(out, line.data(), static_cast<DWORD>(line.size()), &written,
                nullptr);
  WriteConsoleA(out, kLineEnd, sizeof kLineEnd - 1, &written, nullptr);
}

// Reading a key leaves the console's modes as they were; a line in colour
// may have changed the window's colours.
void RestoreTerminal() {
  HANDLE window = coloured_window;
  coloured_window = nullptr;
  if (window != nullptr) SetConsoleTextAttribute(window, window_colours);
}

void ClearScreen() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!IsConsole(out)) return;
  FlushConsole();
  ClearConsoleWindow(out);
}

void EndLine() {
  pending_console_output.append(kLineEnd);
  FlushConsole();
}

void WaitForKey() {
  FlushConsole();
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (IsConsole(in)) {
    WaitForConsoleKey(in);
    return;
  }
  std::uint8_t key;
  ReadPipedByte(&key);
}

}  // namespace vortrane
