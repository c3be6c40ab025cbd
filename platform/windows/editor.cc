// The player's editor on Windows: chosen from VISUAL and EDITOR, else
// Notepad, and run through cmd.exe as a batch file would run it, so that an
// editor named by a .cmd, such as code.cmd, starts too. While it runs, the
// console's Ctrl-C and Ctrl-Break are the editor's; a closed console still
// ends the run.
#include <windows.h>

#include <string>

#include "platform/console.h"
#include "platform/internal.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/windows/wide.h"

namespace vortrane {
namespace {

constexpr const wchar_t* kEditorVariables[] = {L"VISUAL", L"EDITOR"};
constexpr char kDefaultEditor[] = "notepad.exe";
// What cmd.exe exits with where it finds no such command.
constexpr DWORD kCommandNotFound = 9009;

std::wstring VariableValue(const wchar_t* name) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return L"";
  std::wstring value(size, L'\0');
  value.resize(GetEnvironmentVariableW(name, value.data(), size));
  return value;
}

// The system's own cmd.exe, never one in the current directory.
std::wstring CommandProcessor() {
  wchar_t dir[MAX_PATH];
  const UINT size = GetSystemDirectoryW(dir, MAX_PATH);
  if (size == 0 || size >= MAX_PATH) return L"cmd.exe";
  return std::wstring(dir, size) + L"\\cmd.exe";
}

BOOL WINAPI LeaveInterruptsToTheEditor(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

// The child takes the tool's standard handles only where they may be
// inherited.
void LetInherit(HANDLE handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
    SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
}

// The cursor stays behind the text, so that erasing its line takes it
// back whole.
void ShowWaiting(std::string_view waiting) {
  AppendShownUtf8(waiting, pending_console_output);
  FlushConsole();
}

void EraseWaiting() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO screen;
  if (!GetConsoleScreenBufferInfo(out, &screen)) return;
  const COORD start = {0, screen.dwCursorPosition.Y};
  DWORD done = 0;
  FillConsoleOutputCharacterW(out, L' ', static_cast<DWORD>(screen.dwSize.X),
                              start, &done);
  SetConsoleCursorPosition(out, start);
}

// Returns false where the process could not be started.
bool RunAndWait(const std::wstring& application, std::wstring& line,
                DWORD* code) {
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  LetInherit(startup.hStdInput);
  LetInherit(startup.hStdOutput);
  LetInherit(startup.hStdError);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE,
                      0, nullptr, nullptr, &startup, &process)) {
    return false;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  GetExitCodeProcess(process.hProcess, code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

}  // namespace

ChosenEditor FindChosenEditor() {
  for (const wchar_t* variable : kEditorVariables) {
    const std::wstring command = VariableValue(variable);
    if (!command.empty()) {
      return {BytesFromWide(command.c_str(), kUtf8CodePage),
              BytesFromWide(variable, kUtf8CodePage), true};
    }
  }
  return {kDefaultEditor, "", true};
}

bool CanStartEditor() { return true; }

// cmd.exe looks for a command in the current directory first, which holds
// savefiles from anywhere; NoDefaultCurrentDirectoryInExePath keeps it to
// the PATH, so that a notepad.exe among them is not the one that starts.
EditorEnd RunEditor(const ChosenEditor& editor, const ByteString& path,
                    std::string_view waiting) {
  std::wstring file = WideFromUtf8(path);
  for (wchar_t& c : file) {
    if (c == L'/') c = L'\\';
  }
  const std::wstring application = CommandProcessor();
  std::wstring line = L"\"" + application + L"\" /d /s /c \"" +
                      WideFromUtf8(editor.command) + L" \"" + file + L"\"\"";
  SetEnvironmentVariableW(L"NoDefaultCurrentDirectoryInExePath", L"1");
  const bool at_terminal = InputAndOutputAreTerminal();
  FlushConsole();
  SetConsoleCtrlHandler(LeaveInterruptsToTheEditor, TRUE);
  if (at_terminal) ShowWaiting(waiting);
  DWORD code = 0;
  const bool started = RunAndWait(application, line, &code);
  const DWORD error = GetLastError();
  if (at_terminal) EraseWaiting();
  SetConsoleCtrlHandler(LeaveInterruptsToTheEditor, FALSE);
  if (!started) return {EditorEnd::Kind::kNotStarted, ErrorCause(error)};
  if (code == 0) return {EditorEnd::Kind::kClosed, ""};
  if (code == kCommandNotFound) return {EditorEnd::Kind::kNotStarted, ""};
  return {EditorEnd::Kind::kFailed,
          "ended with status " + std::to_string(code)};
}

}  // namespace vortrane
