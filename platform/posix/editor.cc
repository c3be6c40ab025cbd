// The player's editor on POSIX: chosen from VISUAL and EDITOR as git and
// crontab choose it, run through sh with the file's path as its argument
// $1, so that no character of the path is read as shell text, and waited
// for with Ctrl-C and Ctrl-\ left to it. The browser starts no program.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/internal.h"
#include "platform/process.h"
#include "platform/text.h"

namespace vortrane {

#ifdef __EMSCRIPTEN__

ChosenEditor FindChosenEditor() { return {"", "", false}; }

bool CanStartEditor() { return false; }

EditorEnd RunEditor(const ChosenEditor&, const ByteString&, std::string_view) {
  return {EditorEnd::Kind::kNotStarted, ""};
}

#else

namespace {

constexpr char kShell[] = "/bin/sh";
constexpr const char* kEditorVariables[] = {"VISUAL", "EDITOR"};
// Debian's choice of the user's editor, then the one every POSIX system has.
constexpr const char* kDefaultEditors[] = {"sensible-editor", "vi"};
// The path sh searches where PATH is not set.
constexpr char kDefaultPath[] = "/usr/bin:/bin";
// What sh exits with where it cannot find, or cannot run, the command.
constexpr int kCommandNotFound = 127;
constexpr int kCommandNotExecutable = 126;
constexpr char kEraseToEndOfLine[] = "\r\x1b[K";

bool IsExecutableFile(const ByteString& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

// As sh searches PATH, an empty entry standing for the current directory.
bool OnPath(std::string_view program) {
  ByteString path = EnvironmentValue("PATH");
  if (std::getenv("PATH") == nullptr) path = kDefaultPath;
  std::string_view rest = path;
  for (;;) {
    const std::size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    const ByteString candidate =
        std::string(dir.empty() ? "." : dir) + "/" + std::string(program);
    if (IsExecutableFile(candidate)) return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

// The characters of the shown text, for a terminal that cannot erase.
std::size_t CharactersIn(std::string_view utf8) {
  std::size_t count = 0;
  for (char c : utf8) count += (static_cast<std::uint8_t>(c) & 0xC0) != 0x80;
  return count;
}

// The cursor stays behind the text, as git leaves it, so that erasing it
// takes back the whole line.
void ShowWaiting(std::string_view waiting) {
  AppendShownUtf8(waiting, pending_console_output);
  FlushConsole();
}

void EraseWaiting(std::string_view waiting) {
  const ByteString terminal = EnvironmentValue("TERM");
  if (terminal.empty() || terminal == "dumb") {
    const std::size_t width = CharactersIn(waiting);
    pending_console_output.append("\r").append(width, ' ').append("\r");
  } else {
    pending_console_output.append(kEraseToEndOfLine);
  }
  FlushConsole();
}

EditorEnd EndOf(int status) {
  if (WIFSIGNALED(status)) {
    return {EditorEnd::Kind::kFailed,
            "was ended by signal " + std::to_string(WTERMSIG(status))};
  }
  const int code = WEXITSTATUS(status);
  if (code == 0) return {EditorEnd::Kind::kClosed, ""};
  if (code == kCommandNotFound || code == kCommandNotExecutable) {
    return {EditorEnd::Kind::kNotStarted, ""};
  }
  return {EditorEnd::Kind::kFailed,
          "ended with status " + std::to_string(code)};
}

// In the child, between fork and exec: only calls safe there. A signal
// the run was started with ignored stays so for the editor too.
[[noreturn]] void ExecEditor(const char* command, const char* path,
                             const struct sigaction& interrupt,
                             const struct sigaction& quit) {
  struct sigaction as_found = {};
  sigemptyset(&as_found.sa_mask);
  as_found.sa_handler = interrupt.sa_handler == SIG_IGN ? SIG_IGN : SIG_DFL;
  sigaction(SIGINT, &as_found, nullptr);
  as_found.sa_handler = quit.sa_handler == SIG_IGN ? SIG_IGN : SIG_DFL;
  sigaction(SIGQUIT, &as_found, nullptr);
  execl(kShell, "sh", "-c", command, "sh", path, static_cast<char*>(nullptr));
  _exit(kCommandNotFound);
}

}  // namespace

ChosenEditor FindChosenEditor() {
  for (const char* variable : kEditorVariables) {
    const ByteString command = EnvironmentValue(variable);
    if (!command.empty()) return {command, variable, true};
  }
  for (const char* program : kDefaultEditors) {
    if (OnPath(program)) return {program, "", true};
  }
  return {kDefaultEditors[1], "", false};
}

bool CanStartEditor() { return true; }

// As system(3) does, the run ignores SIGINT and SIGQUIT while it waits, and
// the editor takes them as it would from a shell.
EditorEnd RunEditor(const ChosenEditor& editor, const ByteString& path,
                    std::string_view waiting) {
  if (!editor.found) return {EditorEnd::Kind::kNotStarted, ""};
  const std::string command = editor.command + " \"$1\"";
  const bool at_terminal = InputAndOutputAreTerminal();
  FlushConsole();
  struct sigaction ignore = {};
  sigemptyset(&ignore.sa_mask);
  ignore.sa_handler = SIG_IGN;
  struct sigaction interrupt;
  struct sigaction quit;
  struct sigaction child_ended;
  sigaction(SIGINT, &ignore, &interrupt);
  sigaction(SIGQUIT, &ignore, &quit);
  // An ignored SIGCHLD, as a caller may leave it, would take the status.
  struct sigaction by_default = ignore;
  by_default.sa_handler = SIG_DFL;
  sigaction(SIGCHLD, &by_default, &child_ended);
  if (at_terminal) ShowWaiting(waiting);
  const pid_t child = fork();
  if (child == 0) ExecEditor(command.c_str(), path.c_str(), interrupt, quit);
  const int error = errno;
  int status = 0;
  while (child > 0 && waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  sigaction(SIGINT, &interrupt, nullptr);
  sigaction(SIGQUIT, &quit, nullptr);
  sigaction(SIGCHLD, &child_ended, nullptr);
  if (at_terminal) EraseWaiting(waiting);
  if (child < 0) return {EditorEnd::Kind::kNotStarted, std::strerror(error)};
  return EndOf(status);
}

#endif  // __EMSCRIPTEN__

}  // namespace vortrane
