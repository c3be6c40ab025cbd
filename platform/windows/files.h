// What the parts of the Windows file layer share. Each open file has a slot
// that remembers its name, so that a failure can be reported with it, and,
// for an output, the temporary file that stands in for it until it is
// complete. Names are UTF-8 byte strings, as on POSIX, so that every name
// a search returns opens again; letter case is the file system's concern,
// which ignores it.
//
// The same file operations as on POSIX are counted, in the same order, so
// that a test can make any one of them fail (InjectedFileFault). Windows
// has no call for some of them: a new file takes its permissions from its
// directory, the output's handle stays open until it is renamed, and the
// flush of the renamed file stands for the directory's.
#ifndef VORTRANE_PLATFORM_WINDOWS_FILES_H_
#define VORTRANE_PLATFORM_WINDOWS_FILES_H_

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/files.h"
#include "platform/internal.h"
#include "platform/text.h"

namespace vortrane {

constexpr int kMaxOpenFiles = 8;
// A temporary file is named kTemporaryPrefix, its target, a dot and six
// characters.
constexpr std::size_t kTempSuffixLength = 7;
constexpr std::size_t kTempPathSize =
    kTemporaryPrefix.size() + kMaxTextLength + kTempSuffixLength + 1;

struct FileSlot {
  HANDLE handle = INVALID_HANDLE_VALUE;
  ByteString name;
  std::int64_t position = 0;
  // What an input opened by OpenInput was when it was opened.
  std::optional<FileIdentity> opened_as;
  FileFaults faults;
  // Kept as a plain array so that the Ctrl-C handler can remove the file.
  wchar_t temp_path[kTempPathSize] = {};
  // An input's state as it was opened; an output's once it is flushed.
  FileIdentity identity;
  // What a replacement may take the place of (CreateReplacement).
  std::optional<FileState> replaces;
  // The time of last writing a kept copy takes over (TakeModeAndTime), set
  // once the file is closed, as a close after writes would set its own.
  std::optional<FILETIME> written_at;
};

FileSlot& Slot(FileHandle file);
// Found before the file is opened or created, so that running out of slots
// leaves nothing behind.
FileHandle UnusedSlot(const ByteString& name);
void TakeSlot(FileHandle file, HANDLE handle, const ByteString& name);
// The slot's handle is the caller's to close.
void FreeSlot(FileHandle file);

// The console event handler runs on a thread of its own, beside the run.
// Every change to an output's slot and every use of an output's handle
// happen inside this section, so that the handler's sweep never meets an
// output half created, half written or half committed, nor closes a
// handle the run is using; the handler keeps the section until the
// process ends. It may be entered again on the same thread, so that a
// failure inside can end the run through the same sweep.
CRITICAL_SECTION& OutputsSection();

class OutputsHeld {
 public:
  OutputsHeld() { EnterCriticalSection(&OutputsSection()); }
  ~OutputsHeld() { LeaveCriticalSection(&OutputsSection()); }
  OutputsHeld(const OutputsHeld&) = delete;
  OutputsHeld& operator=(const OutputsHeld&) = delete;
};

[[noreturn]] void FailWithError(const ByteString& name, const char* action,
                                DWORD error);
[[noreturn]] void FailWithLastError(const ByteString& name,
                                    const char* action);

// The error an injected fault reports wherever POSIX reports EIO.
constexpr DWORD kInjectedError = ERROR_IO_DEVICE;

// Sets the last error as the system would for a failed call; true when the
// call is the one a test asked to fail.
inline bool Injected(DWORD error) {
  if (!InjectedFileFault()) return false;
  SetLastError(error);
  return true;
}

bool IsDirectory(const std::wstring& name);

// The identity of the open file; false with the last error set.
bool IdentityOf(HANDLE handle, FileIdentity* identity);

// Flushes an output's temporary file, and notes its identity then.
void FinishWriting(FileSlot& slot);
// Renames the temporary file to `target` through the output's handle,
// over a file of that name only where `replace` is set.
BOOL RenameOver(HANDLE handle, const std::wstring& target, bool replace);
// Removes the temporary file as its handle closes.
BOOL RemoveOnClose(HANDLE handle);
// Closes an output whose temporary file is renamed or removed.
void CloseOutput(FileHandle file);
// Ends the commit of an output renamed to its name: flushes and closes it.
FileState EndCommit(FileHandle file);

}  // namespace vortrane

#endif  // VORTRANE_PLATFORM_WINDOWS_FILES_H_
