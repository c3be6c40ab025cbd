// The operating system as the rest of the program sees it: console, files,
// memory and the end of the process. Nothing outside platform/ includes a
// system header.
//
// File operations report their own failures: each one that fails writes one
// line naming the file and what went wrong, and ends the run with the
// trouble exit code (1 unless a command sets another). Callers therefore
// never see a failed operation, except through the few Try* forms, which
// are for places where a failure must not stop the run.
#ifndef VORTRANE_PLATFORM_PLATFORM_H_
#define VORTRANE_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vortrane {

// Texts, names and typed lines: single-byte characters, at most
// kMaxTextLength of them.
using ByteString = std::string;
constexpr std::size_t kMaxTextLength = 255;

// Concatenates the parts, cutting the result to kMaxTextLength bytes.
ByteString JoinText(std::initializer_list<std::string_view> parts);

// --- Console --------------------------------------------------------------
// Output is code page 437: every byte is shown as its glyph, so no byte of a
// file name or a mission name can reach the terminal as a control code.

void ClearScreen();
// Writes the text right-aligned in a field of `width` characters; a text
// longer than its field is written whole.
void WriteText(std::string_view text, int width = 0);
void WriteNumber(std::int64_t value, int width = 0);
void EndLine();
void WriteLine(std::string_view text);
// A warning or a failure, on a line of its own. The dialogue shows it among
// the other lines; the command line sends it to standard error, so that a
// script reads only the run's report on standard output.
void WriteWarningLine(std::string_view text);
// Makes the console that of the command line: what WriteWarningLine writes
// goes to standard error.
void UseCommandLineConsole();
// Waits for one key and discards it, however many codes the key sends. At a
// terminal the key is read without echo and without waiting for Enter; from
// any other input it is one byte.
void WaitForKey();
// Reads one line; characters past kMaxTextLength are dropped.
ByteString ReadLine();

// Whether standard output is a terminal that shows colours: on POSIX one
// whose TERM is set and not "dumb", as git has it; on Windows a console
// window.
bool OutputTakesColour();
// The colours of the tool's own, as git colours a diff.
enum class Colour { kPlain, kBold, kCyan, kRed, kGreen };
// Makes WriteFileLine colour its lines; until then they are plain.
void UseColour();
// A line of a text file, or one about it, in `colour`. Each byte is shown
// as WriteText shows it but a tab, which stays a tab, so that the line
// keeps its columns. No byte of `text` can set a colour: the console sets
// it, by escape codes where it writes to a pipe or a terminal, by the
// window's colours at a Windows console.
void WriteFileLine(Colour colour, std::string_view text);

// --- Files ----------------------------------------------------------------
// Every name is relative to the current directory.

using FileHandle = int;

// The regular files of the current directory whose names begin with
// `prefix` in any letter case, in the order the directory gives them.
std::vector<ByteString> FindFiles(std::string_view prefix);

// Opens an existing regular file for reading. When no file has exactly this
// name, one whose name differs only in letter case is taken instead.
FileHandle OpenInput(const ByteString& name);
bool TryOpenInput(const ByteString& name, FileHandle* file);
// Opens the regular file of exactly this name for reading, where there is
// one; false where there is no file of that name, or one that is no regular
// file. Any other failure ends the run, as for OpenInput.
bool OpenIfPresent(const ByteString& name, FileHandle* file);
std::int64_t FileSize(FileHandle file);
void SetPosition(FileHandle file, std::int64_t offset);
// Returns the number of bytes delivered, fewer than `count` only at the end
// of the file.
std::size_t ReadBlock(FileHandle file, std::uint8_t* into, std::size_t count);
// As ReadBlock, but the end of the file before `count` bytes is a failure.
void ReadExactly(FileHandle file, std::uint8_t* into, std::size_t count);
// Reads up to `count` bytes from `offset` and returns how many it got: fewer
// at the end of the file, and none from a file that cannot be read. Never
// ends the run.
std::size_t TryReadAt(FileHandle file, std::int64_t offset, std::uint8_t* into,
                      std::size_t count);
void CloseFile(FileHandle file);

// Output goes to a temporary file beside `name`, which CommitOutput puts in
// place whole. Until then an earlier file of that name stays as it was; an
// output never committed is removed when the run ends.
FileHandle CreateOutput(const ByteString& name);
void WriteBlock(FileHandle file, const std::uint8_t* from, std::size_t count);
std::int64_t OutputPosition(FileHandle file);
// Copies `count` bytes from the input's position to the output. Where the
// system copies between the two files itself, the bytes do not pass through
// the program; elsewhere they pass through `buffer`, of `buffer_size`
// bytes. The end of the input before `count` bytes is a failure.
void CopyFileBytes(FileHandle from, FileHandle to, std::int64_t count,
                   std::uint8_t* buffer, std::size_t buffer_size);
// Opens for reading what an output holds before it is committed, so that it
// can be read back first; failures name the output. The file must be closed
// before the output is committed.
FileHandle OpenUnfinishedOutput(FileHandle output);
// Begins to flush an output whose bytes are all written, where the system
// lets the flush go on while the run reads the output back; the commit or
// discard waits for it and reports its failure. Elsewhere they flush it.
void StartFlush(FileHandle file);
void CommitOutput(FileHandle file);
// Ends an output as CommitOutput does, flushed and closed with every
// failure reported, but removes it instead of putting it in place: an
// earlier file of that name stays as it was. A directory of that name,
// which a commit could not replace, is a failure here too.
void DiscardOutput(FileHandle file);

// Ends the run over a file that is unusable for a reason of the program's
// own, such as a size it cannot hold: "<name>: <reason>".
[[noreturn]] void FailOnFile(const ByteString& name, std::string_view reason);

// The exit code of a run that trouble ends: a file that fails, standard
// output that takes no more. 1, unless a command whose 1 means something
// else sets its own, as diff sets 2.
void SetTroubleExitCode(int code);
int TroubleExitCode();
// The exit code of a run that ends before its work, for want of memory,
// having written nothing: 0, as the tool has always ended so, where the
// trouble exit code is 1; else the trouble exit code, which then says that
// the work is not done.
int NoWorkExitCode();

// --- Process start --------------------------------------------------------

// The words of the command line after the program's name, as typed: on
// Windows in UTF-8 whatever the system's code page.
std::vector<ByteString> CommandLineWords(int argc, char** argv);
// Makes `directory` the current directory, or ends the run with the
// trouble exit code and a line that names it.
void EnterDirectory(const ByteString& directory);
// The value of the environment variable `name`; empty where it is not set.
ByteString EnvironmentValue(const char* name);

// --- Memory ---------------------------------------------------------------

// The largest block that can be allocated now, capped to 32 bits.
std::uint32_t LargestFreeBlock();
// Makes LargestFreeBlock report `bytes`; 0 restores the real query.
void SetLargestFreeBlockForTesting(std::uint32_t bytes);
// What SetFailingFileOperationForTesting makes of the operation it picks.
enum class FileFault {
  // Fails as the operating system would fail it: an open, create, size,
  // seek, close, flush or rename reports an I/O error, a read delivers part
  // of what was asked and then finds the file at its end, a write or a
  // copy between files takes part of its bytes and then finds the disk
  // full.
  kFails,
  // Where the operation is a write or a copy between files, it reports
  // success but stores the first of its bytes changed, as a failing disk or
  // cable may; any other operation goes through unharmed.
  kChangesAByte,
};
// Makes the n-th file operation from now on suffer `fault`. 0 makes none
// fail. Each call starts the count afresh.
void SetFailingFileOperationForTesting(std::uint32_t n,
                                       FileFault fault = FileFault::kFails);
// The file operations counted since the last call above.
std::uint32_t CountedFileOperationsForTesting();
// Returns nullptr when the memory is not there.
std::uint8_t* AllocateBlock(std::size_t bytes);
void ReleaseBlock(std::uint8_t* block);

// --- Process --------------------------------------------------------------

// Flushes the console, removes every output not committed, and ends the
// process with `code`.
[[noreturn]] void EndProgram(int code);

// What EndProgram throws, once SetEndProgramThrowsForTesting(true) has been
// called, instead of ending the process: for harnesses that run the
// program's procedures many times in one process. Every file is closed
// before it is thrown.
struct ProgramEnded {
  int code;
};
void SetEndProgramThrowsForTesting(bool throws);

}  // namespace vortrane

#endif  // VORTRANE_PLATFORM_PLATFORM_H_
