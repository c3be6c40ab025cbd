// What the parts of the platform layer tell one another; not for use
// outside platform/.
#ifndef VORTRANE_PLATFORM_INTERNAL_H_
#define VORTRANE_PLATFORM_INTERNAL_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace vortrane {

// Appends the UTF-8 form of the code page 437 byte to `out`. Byte 0 is shown
// as a blank, 0x01 to 0x1F and 0x7F as their graphic characters.
void AppendCp437AsUtf8(std::uint8_t byte, std::string& out);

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
// Ends the process with `code`. It stands in the file that handles the
// early ends of a run, so that whatever ends the run links that file in.
[[noreturn]] void EndProcess(int code);
// The name an open file was opened or created under.
const ByteString& FileName(FileHandle file);

// CopyFileBytes where the system does not copy between files itself, or
// for what it left to copy.
void CopyThroughBuffer(FileHandle from, FileHandle to, std::int64_t count,
                       std::uint8_t* buffer, std::size_t buffer_size);

// The physical memory free now, in bytes; 0 when the system cannot tell.
std::uint64_t AvailableMemory();

// Counts one file operation; true when a test has asked for this one to
// fail (SetFailingFileOperationForTesting).
bool InjectedFileFault();
// Counts one write, and says what a test has asked this one to suffer.
enum class WriteFate { kStored, kFails, kStoredChanged };
WriteFate InjectedWriteFault();
// What a write made to store a byte changed stores instead.
constexpr std::uint8_t ChangedByte(std::uint8_t byte) { return byte ^ 0x01; }

}  // namespace vortrane

#endif  // VORTRANE_PLATFORM_INTERNAL_H_
