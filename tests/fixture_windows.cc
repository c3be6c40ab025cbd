// Child processes for the tests on Windows, which has no fork. RunTool
// starts the built vortrane.exe. RunInChild starts the test program again
// with a filter for the running test, which runs from its beginning in the
// same scratch directory; each RunInChild call before the one that made the
// child returns at once, and that one runs its body with the piped input
// and ends the child. A test must therefore reach its RunInChild calls the
// same way every time.
//
// Piped output has CR LF line ends on Windows; the results carry LF, so
// that the tests expect the same bytes as on POSIX, and a line end without
// its CR fails the test.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/process.h"
#include "tests/fixture.h"

namespace vortrane {
namespace {

constexpr wchar_t kChildCallVariable[] = L"VORTRANE_TEST_CHILD_CALL";
constexpr wchar_t kChildDirVariable[] = L"VORTRANE_TEST_CHILD_DIR";
constexpr wchar_t kChildReachedVariable[] = L"VORTRANE_TEST_CHILD_REACHED";
constexpr char kReachedMark[] = "reached";
constexpr int kScratchDirAttempts = 100;
constexpr int kStartAttempts = 5;
constexpr DWORD kStartRetryPause = 200;  // milliseconds

// The tool's path, made whole before any test changes the current
// directory.
std::wstring FullPath(const std::wstring& path) {
  wchar_t full[MAX_PATH];
  DWORD size = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
  return size > 0 && size < MAX_PATH ? std::wstring(full) : path;
}
const std::wstring tool_path =
    FullPath(std::filesystem::path(VORTRANE_BINARY).wstring());

std::wstring Variable(const wchar_t* name) {
  wchar_t value[MAX_PATH];
  DWORD size = GetEnvironmentVariableW(name, value, MAX_PATH);
  return size > 0 && size < MAX_PATH ? std::wstring(value) : std::wstring();
}

std::wstring ThisProgram() {
  wchar_t path[MAX_PATH];
  DWORD size = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::wstring(path, size);
}

std::wstring TempFile() {
  wchar_t dir[MAX_PATH];
  wchar_t path[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  GetTempFileNameW(dir, L"vtr", 0, path);
  return path;
}

HANDLE InheritedFile(const std::wstring& path, DWORD access) {
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &inherited, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string FileBytes(const std::wstring& path) {
  return ReadFile(std::filesystem::path(path).string());
}

// CR LF back to LF; a lone LF is a line end written the POSIX way.
std::string WithPosixLineEnds(const std::string& output) {
  std::string lines;
  for (std::size_t i = 0; i < output.size(); ++i) {
    if (output[i] == '\r' && i + 1 < output.size() && output[i + 1] == '\n') {
      continue;
    }
    if (output[i] == '\n' && (i == 0 || output[i - 1] != '\r')) {
      ADD_FAILURE() << "a line end without CR at offset " << i;
    }
    lines.push_back(output[i]);
  }
  return lines;
}

// Wine, in a prefix made just before, now and then fails to start a
// process with an internal error; a second try starts it.
bool StartProcess(std::wstring& command, STARTUPINFOW& startup,
                  PROCESS_INFORMATION* process) {
  for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0,
                       nullptr, nullptr, &startup, process)) {
      return true;
    }
    if (GetLastError() != ERROR_INTERNAL_ERROR) return false;
    Sleep(kStartRetryPause);
  }
  return false;
}

// The end of a pipe that the child writes to, its reader closed at once.
HANDLE ClosedPipe() {
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  HANDLE reader = INVALID_HANDLE_VALUE;
  HANDLE writer = INVALID_HANDLE_VALUE;
  if (!CreatePipe(&reader, &writer, &inherited, 0)) return INVALID_HANDLE_VALUE;
  CloseHandle(reader);
  return writer;
}

// The client end of a named pipe that the child writes to, its server
// disconnected and closed at once.
HANDLE DisconnectedPipe() {
  static int pipes_made = 0;
  const std::wstring name = L"\\\\.\\pipe\\vortrane-test-" +
                            std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(++pipes_made);
  HANDLE server = CreateNamedPipeW(
      name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 0, 0, nullptr);
  if (server == INVALID_HANDLE_VALUE) return INVALID_HANDLE_VALUE;
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  HANDLE client = CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inherited,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  DisconnectNamedPipe(server);
  CloseHandle(server);
  return client;
}

HANDLE OutputTo(OutputEnd end, const std::wstring& path) {
  switch (end) {
    case OutputEnd::kRefused:
      return InheritedFile(path, GENERIC_READ);
    case OutputEnd::kClosedPipe:
      return ClosedPipe();
    case OutputEnd::kDisconnectedPipe:
      return DisconnectedPipe();
  }
  return INVALID_HANDLE_VALUE;
}

// Runs `command` with `input` on its standard input and its standard output
// going to a file, or to `end` where given; so does its standard error
// where `errors` is given.
RunResult RunProcess(std::wstring command, std::string_view input,
                     std::string* errors = nullptr,
                     const OutputEnd* end = nullptr) {
  const std::wstring input_path = TempFile();
  const std::wstring output_path = TempFile();
  const std::wstring errors_path = TempFile();
  WriteFile(std::filesystem::path(input_path).string(), input);
  HANDLE in = InheritedFile(input_path, GENERIC_READ);
  HANDLE out = end == nullptr ? InheritedFile(output_path, GENERIC_WRITE)
                              : OutputTo(*end, output_path);
  HANDLE err = errors != nullptr ? InheritedFile(errors_path, GENERIC_WRITE)
                                 : GetStdHandle(STD_ERROR_HANDLE);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process = {};
  std::fflush(nullptr);
  RunResult result;
  if (StartProcess(command, startup, &process)) {
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    result.exit_code = static_cast<int>(code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  } else {
    ADD_FAILURE() << "cannot start a child process, error " << GetLastError();
  }
  CloseHandle(in);
  CloseHandle(out);
  if (errors != nullptr) {
    CloseHandle(err);
    *errors = WithPosixLineEnds(FileBytes(errors_path));
  }
  result.output = WithPosixLineEnds(FileBytes(output_path));
  DeleteFileW(input_path.c_str());
  DeleteFileW(output_path.c_str());
  DeleteFileW(errors_path.c_str());
  return result;
}

std::string RunningTestName() {
  const ::testing::TestInfo* test =
      ::testing::UnitTest::GetInstance()->current_test_info();
  return test == nullptr
             ? std::string()
             : std::string(test->test_suite_name()) + "." + test->name();
}

// The position of this RunInChild call among those of the running test.
int CallNumber() {
  static std::string running_test;
  static int calls = 0;
  const std::string name = RunningTestName();
  if (name != running_test) {
    running_test = name;
    calls = 0;
  }
  return ++calls;
}

// In the child: what the test program wrote so far is no part of the
// body's output.
[[noreturn]] void RunBodyAsChild(const std::function<void()>& body) {
  std::fflush(nullptr);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  const LARGE_INTEGER kStart = {};
  SetFilePointerEx(out, kStart, nullptr, FILE_BEGIN);
  SetEndOfFile(out);
  WriteFile(std::filesystem::path(Variable(kChildReachedVariable)).string(),
            kReachedMark);
  body();
  EndProgram(0);
}

}  // namespace

std::string MakeScratchDir() {
  const std::wstring parents_dir = Variable(kChildDirVariable);
  if (!parents_dir.empty()) return std::filesystem::path(parents_dir).string();
  const std::filesystem::path temp = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < kScratchDirAttempts; ++attempt) {
    const std::filesystem::path dir =
        temp / ("vortrane-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(GetTickCount()) + "-" + std::to_string(attempt));
    std::error_code error;
    if (std::filesystem::create_directory(dir, error)) return dir.string();
  }
  return "";
}

namespace {

RunResult RunChild(const std::function<void()>& body, std::string_view input,
                   std::string* errors) {
  const int call = CallNumber();
  const std::wstring child_call = Variable(kChildCallVariable);
  if (!child_call.empty()) {
    if (call == std::stoi(child_call)) RunBodyAsChild(body);
    return RunResult{};
  }
  // The empty file GetTempFileName made holds its name until the check
  // below; deleted earlier, the name could go to a test running beside
  // this one, whose check would then see this child's mark or lose its own.
  const std::wstring reached = TempFile();
  SetEnvironmentVariableW(kChildCallVariable, std::to_wstring(call).c_str());
  SetEnvironmentVariableW(kChildDirVariable,
                          std::filesystem::current_path().wstring().c_str());
  SetEnvironmentVariableW(kChildReachedVariable, reached.c_str());
  RunResult result =
      RunProcess(L"\"" + ThisProgram() + L"\" --gtest_filter=" +
                     std::filesystem::path(RunningTestName()).wstring(),
                 input, errors);
  SetEnvironmentVariableW(kChildCallVariable, nullptr);
  SetEnvironmentVariableW(kChildDirVariable, nullptr);
  SetEnvironmentVariableW(kChildReachedVariable, nullptr);
  if (FileBytes(reached) != kReachedMark) {
    ADD_FAILURE() << "the child never reached RunInChild call " << call
                  << "; it wrote:\n"
                  << result.output;
  }
  DeleteFileW(reached.c_str());
  return result;
}

}  // namespace

RunResult RunInChild(const std::function<void()>& body,
                     std::string_view input) {
  return RunChild(body, input, nullptr);
}

RunResult RunInChildWithErrors(const std::function<void()>& body,
                               std::string_view input) {
  std::string errors;
  RunResult result = RunChild(body, input, &errors);
  result.errors = errors;
  return result;
}

RunResult RunTool(std::string_view input) {
  // A child runs the test only to reach its own call; the tool's earlier
  // runs have left their files in the directory already.
  if (!Variable(kChildCallVariable).empty()) return RunResult{};
  return RunProcess(L"\"" + tool_path + L"\"", input);
}

namespace {

// Each word in double quotes, which the tests' words never hold.
RunResult RunToolTo(const std::vector<std::string>& words,
                    std::string_view input, const OutputEnd* end) {
  if (!Variable(kChildCallVariable).empty()) return RunResult{};
  std::wstring command = L"\"" + tool_path + L"\"";
  for (const std::string& word : words) {
    command += L" \"" + std::filesystem::path(word).wstring() + L"\"";
  }
  std::string errors;
  RunResult result = RunProcess(command, input, &errors, end);
  result.errors = errors;
  return result;
}

}  // namespace

RunResult RunToolWith(const std::vector<std::string>& words,
                      std::string_view input) {
  return RunToolTo(words, input, nullptr);
}

RunResult RunToolWithOutput(const std::vector<std::string>& words,
                            std::string_view input, OutputEnd end) {
  RunResult result = RunToolTo(words, input, &end);
  result.output.clear();
  return result;
}

}  // namespace vortrane
