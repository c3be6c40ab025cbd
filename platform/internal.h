// What the parts of the platform layer tell one another; not for use
// outside platform/.
#ifndef VORTRANE_PLATFORM_INTERNAL_H_
#define VORTRANE_PLATFORM_INTERNAL_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/testing.h"
#include "platform/text.h"

namespace vortrane {

// File names are compared without regard to the case of their ASCII
// letters alone, the same on every side.
constexpr unsigned char LowerAscii(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

// Appends the UTF-8 form of the code page 437 byte to `out`. Byte 0 is shown
// as a blank, 0x01 to 0x1F and 0x7F as their graphic characters.
void AppendCp437AsUtf8(std::uint8_t byte, std::string& out);

// Appends the UTF-8 text to `out` as the console shows it: a control
// character or a byte that is no part of UTF-8 as U+FFFD.
void AppendShownUtf8(std::string_view text, std::string& out);

// Console output not yet written, in UTF-8; FlushConsole writes it to the
// stream named beside it.
extern std::string pending_console_output;
enum class ConsoleStream { kOutput, kError };
extern ConsoleStream pending_console_stream;
// Writes everything the console holds back.
void FlushConsole();
// At a Windows console, writes `shown`, console text in UTF-8, in the
// window's own colours for `colour` and returns true. Elsewhere it returns
// false, and the console puts escape codes around the text.
bool WriteInWindowColours(Colour colour, std::string_view shown);
// Standard output refused the console's text: `cause` says why. A reader
// that went away, such as head after its lines, is no failure and is not
// noted: the run goes on as if it read on.
void NoteFailedOutput(std::string_view cause);
// In the command line's console, output refused along the way ends the run
// with one line on standard error, and with exit code 1 where `code` is 0;
// returns the code to end with. The dialogue goes on as ever.
int ReportFailedOutput(int code);
// The name FailOnFile gives the line it writes next, for the document.
void NameFailedFile(const ByteString& name);
// Whether warning lines go to the document, and there the line.
bool TakeDocumentLine(std::string_view line);
// Writes the document where one is due, with the run's exit code; a lack
// of memory while it is made has it made again, its line among its lines.
void FinishDocument(int code);
// Where a document is due: gives its memory reserve back and takes the
// line of the lack of memory. False where none is due.
bool TakeLackOfMemoryLine(std::string_view line);
// Writes `line` and a line end straight to `stream`, past the console's
// text held back; takes no memory and reports no failure. For the end for
// lack of memory.
void WriteLineDirectly(ConsoleStream stream, std::string_view line);
// Drops the console's text held back, at most the start of a line, and
// writes `line` on a line of its own where EndForLackOfMemory says.
void WriteLineWithoutMemory(std::string_view line);
// Reads one byte of console input; returns false at its end.
bool ReadInputByte(std::uint8_t* byte);
// Puts the terminal back as the run found it; safe in a signal handler.
void RestoreTerminal();
// Removes the temporary file of every output not committed; safe in a
// signal handler.
void DiscardUnfinishedOutputs();
// Closes every file still open.
void CloseEveryFile();
// Keeps every other thread from creating, writing or committing an output
// until the process ends. For the console event handler of Windows, which
// runs on a thread of its own beside the run.
void HoldOutputsUntilExit();
// EndForLackOfMemory with the line of a failed allocation, which says
// whether the run had written files, and the last of them.
[[noreturn]] void EndForFailedAllocation();
// Ends the process with `code`.
[[noreturn]] void EndProcess(int code);
// The name an open file was opened or created under.
const ByteString& FileName(FileHandle file);
// What a commit reports of a flush that fails once the file is in place.
constexpr char kWrittenButNotFlushed[] =
    "written, but its directory could not be flushed";
// Whether `name` is one that CreateOutput gives a temporary file:
// kTemporaryPrefix, a name, a dot and six letters or digits.
bool IsTemporaryName(std::string_view name);
// The output just put in place under `name`, noted without taking memory;
// the last one the run committed, empty before the first.
void NoteCommitted(const ByteString& name);
const char* LastCommittedOutput();
// Forgets it, as a new run begins (BeginRun).
void ForgetCommittedOutputs();
// Sets WarningLinesWritten back to 0, as a new run begins (BeginRun).
void ForgetWarningLines();

// Where OpenInput begins: the test's action runs, if any
// (SetInputOpenActionForTesting).
void BeginInputOpen(const ByteString& name);
// OpenInput's check of the file it has just opened, and taken a slot for,
// as `name`: the first open of a name in a run takes its identity, every
// later one ends the run where the identity differs. Then the test's
// action runs, if any.
void CheckInputIdentity(const ByteString& name, const FileIdentity& identity);
// Where CommitReplacement stands at `moment`: the test's action runs, if
// any (SetCommitActionForTesting).
void RunCommitAction(const ByteString& name, CommitMoment moment);
// Ends the run over an input that changed while the run read it.
[[noreturn]] void FailOnChangedInput(const ByteString& name);

// Ends the run over a symbolic link whose target's path is too long for an
// output, whose temporary file takes that path with a suffix.
[[noreturn]] void FailOnLongLinkTarget(const ByteString& link);

// CopyFileBytes where the system does not copy between files itself, or
// for what it left to copy.
void CopyThroughBuffer(FileHandle from, FileHandle to, std::int64_t count,
                       std::uint8_t* buffer, std::size_t buffer_size);

// The physical memory free now, in bytes; 0 when the system cannot tell.
std::uint64_t AvailableMemory();

// Counts one file operation; true when a test has asked for this one to
// fail (SetFailingFileOperationForTesting).
bool InjectedFileFault();
// What an injected fault leaves behind on an open file, whose later reads
// and writes it shapes.
struct FileFaults {
  bool ends_early = false;  // the file seems to end
  bool disk_full = false;
};
// Counts one read of `count` bytes, unless the file seems to have ended,
// and returns how many it may deliver: none once the file seems to have
// ended; half of them for a failing read, after which the file seems to
// end; else all.
std::size_t FaultedReadCount(FileFaults& faults, std::size_t count);
// Counts one write, or one copy between files, of `*count` bytes, unless
// the disk seems full, and says what a test has asked it to suffer. A
// failing one takes half of its bytes, `*count` halved, after which the
// disk is full; once it is, `*count` is 0 and the write is not counted. One
// made to change a byte stores its first byte changed and reports that one
// byte written, so that the caller writes the rest as usual.
enum class WriteFate { kStored, kFails, kStoredChanged };
WriteFate FaultedWrite(FileFaults& faults, std::size_t* count);
// What a write made to store a byte changed stores instead.
constexpr std::uint8_t ChangedByte(std::uint8_t byte) { return byte ^ 0x01; }

}  // namespace vortrane

#endif  // VORTRANE_PLATFORM_INTERNAL_H_
