// The console on Windows. At a console window, text goes out in UTF-16, so
// that every code page 437 glyph shows whatever code page the window uses,
// and a key is one key-down event. Piped, the bytes are those of the POSIX
// side but for CR LF line ends, and input is read a byte at a time so that
// nothing typed ahead is taken from a later prompt.
#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/internal.h"
#include "platform/platform.h"

namespace vortrane {
namespace {

constexpr char kLineEnd[] = "\r\n";
// Code page 437: what a typed character becomes in a line.
constexpr UINT kConsoleCodePage = 437;
constexpr char kUnmappedCharacter = '?';

std::string pending_output;

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

std::wstring Utf16(const std::string& utf8) {
  std::wstring wide;
  int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(),
                                 static_cast<int>(utf8.size()), nullptr, 0);
  if (size <= 0) return wide;
  wide.resize(static_cast<std::size_t>(size));
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                      wide.data(), size);
  return wide;
}

// A console that takes no more output leaves nowhere to say so; the files
// the run writes do not depend on it.
void WriteToConsoleWindow(HANDLE out, const std::string& utf8) {
  std::wstring wide = Utf16(utf8);
  const wchar_t* next = wide.data();
  DWORD left = static_cast<DWORD>(wide.size());
  while (left > 0) {
    DWORD written = 0;
    if (!WriteConsoleW(out, next, left, &written, nullptr) || written == 0) {
      return;
    }
    next += written;
    left -= written;
  }
}

void WriteToFile(HANDLE out, const std::string& bytes) {
  const char* next = bytes.data();
  DWORD left = static_cast<DWORD>(bytes.size());
  while (left > 0) {
    DWORD written = 0;
    if (!WriteFile(out, next, left, &written, nullptr) || written == 0) return;
    next += written;
    left -= written;
  }
}

void WritePadding(std::size_t text_length, int width) {
  if (width > 0 && text_length < static_cast<std::size_t>(width)) {
    pending_output.append(static_cast<std::size_t>(width) - text_length, ' ');
  }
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
  if (!ReadConsoleW(GetStdHandle(STD_INPUT_HANDLE), &typed, 1, &got,
                    nullptr) ||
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

bool ReadByte(std::uint8_t* byte) {
  if (IsConsole(GetStdHandle(STD_INPUT_HANDLE))) return ReadConsoleByte(byte);
  return ReadPipedByte(byte);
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
  const DWORD cells = static_cast<DWORD>(screen.dwSize.X) *
                      static_cast<DWORD>(screen.dwSize.Y);
  const COORD origin = {0, 0};
  DWORD done = 0;
  FillConsoleOutputCharacterW(out, L' ', cells, origin, &done);
  FillConsoleOutputAttribute(out, screen.wAttributes, cells, origin, &done);
  SetConsoleCursorPosition(out, origin);
}

}  // namespace

void FlushConsole() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (IsConsole(out)) {
    WriteToConsoleWindow(out, pending_output);
  } else {
    WriteToFile(out, pending_output);
  }
  pending_output.clear();
}

// Reading a key leaves the console's modes as they were.
void RestoreTerminal() {}

void ClearScreen() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!IsConsole(out)) return;
  FlushConsole();
  ClearConsoleWindow(out);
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
  pending_output.append(kLineEnd);
  FlushConsole();
}

void WriteLine(std::string_view text) {
  WriteText(text);
  EndLine();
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
