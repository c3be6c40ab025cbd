// The interface of the run and its process: the start of the process, the
// words of its command line and its environment, the beginning of each
// run, the exit codes, the end of the process, and the player's editor
// that a run may start.
#ifndef VORTRANE_PLATFORM_PROCESS_H_
#define VORTRANE_PLATFORM_PROCESS_H_

#include <functional>
#include <string_view>
#include <vector>

#include "platform/text.h"

namespace vortrane {

// Readies the process for a run; the first call of main(), and of any
// program that runs the program's procedures in its own process. From then
// on a run that a signal or a console event ends early leaves no temporary
// file and no altered terminal, and on POSIX a standard descriptor the
// caller left closed is open on /dev/null, so that no file of the run can
// take its place.
void PrepareProcess();

// The words of the command line after the program's name, as typed: on
// Windows in UTF-8 whatever the system's code page.
std::vector<ByteString> CommandLineWords(int argc, char** argv);
// Makes `directory` the current directory, or ends the run with the
// trouble exit code and a line that names it.
void EnterDirectory(const ByteString& directory);
// The value of the environment variable `name`; empty where it is not set.
ByteString EnvironmentValue(const char* name);

// Begins a run: the identities OpenInput took, the input to replace, the
// outputs committed and the warning lines written before are forgotten.
// RunOnSave calls it first, and so must a harness before each run it makes in
// one process.
void BeginRun();

// The exit code of a run that trouble ends: a file that fails, standard
// output that takes no more. 1, unless a command whose 1 means something
// else sets its own, as diff sets 2.
void SetTroubleExitCode(int code);
int TroubleExitCode();
// The exit code of a run that ends before its work, having written
// nothing, as one without a savefile to scan: 0, as the tool has always
// ended so, where the trouble exit code is 1; else the trouble exit code,
// which then says that the work is not done.
int NoWorkExitCode();

// Flushes the console, removes every output not committed, and ends the
// process with `code`.
[[noreturn]] void EndProgram(int code);

// --- A run reported in one document --------------------------------------

// Where a run reports to a script in one document on standard output, its
// failures are lines of that document: `take` gets each warning line, with
// the name of the file that FailOnFile named in it ("" where none), in
// place of the console, and `finish` writes the document with the exit
// code as the run ends, whatever ends it. A memory reserve set aside now
// is given back where the run ends for lack of memory, for the document's
// sake; should that not do, the line goes where warnings go after all.
using DocumentLine =
    std::function<void(std::string_view file, std::string_view line)>;
void ReportInOneDocument(DocumentLine take, std::function<void(int)> finish);

// --- The player's editor ---------------------------------------------------

// The editor the player chose: the command VISUAL names, else EDITOR's,
// where set and not empty; else on POSIX sensible-editor where it is on
// the PATH, else vi, and on Windows notepad.exe.
struct ChosenEditor {
  ByteString command;
  // "VISUAL" or "EDITOR", or empty for the tool's own choice.
  ByteString variable;
  // False where the tool's own choice is nowhere on the PATH.
  bool found = true;
};
ChosenEditor FindChosenEditor();
// Whether this system starts other programs at all; the browser does not.
bool CanStartEditor();
// How a run of the editor ended: closed with status 0, ended otherwise
// (`how` says how, "with status 1"), or not started at all.
struct EditorEnd {
  enum class Kind { kClosed, kFailed, kNotStarted } kind = Kind::kClosed;
  ByteString how;
};
// Runs `editor` on the file `path`, relative to the current directory, and
// waits for it: on POSIX as sh -c '<command> "$1"' sh <path>, so that the
// path is an argument and never part of the command's text; on Windows as
// cmd.exe /d /s /c "<command> "<path>"". The editor gets the tool's
// standard input, output and error. While it runs, SIGINT and SIGQUIT (on
// Windows the console's Ctrl-C and Ctrl-Break) are ignored, as a Ctrl-C
// typed is the editor's; the other signals end the run as ever. At a
// terminal `waiting`, a text in UTF-8, stands on its line meanwhile, and
// is erased when the editor returns.
EditorEnd RunEditor(const ChosenEditor& editor, const ByteString& path,
                    std::string_view waiting);

}  // namespace vortrane

#endif  // VORTRANE_PLATFORM_PROCESS_H_
