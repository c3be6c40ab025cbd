// Outputs on Windows that take the place of a file another program may
// write, and names given only where none stands. Windows has no exchange
// of two names: the name is checked right before the move that replaces
// it, and a move that replaces nothing gives a name only where none is.
#include <windows.h>

#include <string>

#include "platform/files.h"
#include "platform/internal.h"
#include "platform/testing.h"
#include "platform/text.h"
#include "platform/windows/files.h"
#include "platform/windows/wide.h"

namespace vortrane {

FileHandle CreateReplacement(const ByteString& name, const FileState& read) {
  if (IsDirectory(WideFromUtf8(name))) {
    FailOnFile(name, "cannot replace: Is a directory");
  }
  const FileHandle file = CreateOutput(name);
  Slot(file).replaces = read;
  return file;
}

Replacement CommitReplacement(FileHandle file) {
  const OutputsHeld held;
  FileSlot& slot = Slot(file);
  FinishWriting(slot);
  RunCommitAction(slot.name, CommitMoment::kBefore);
  const std::wstring target = WideFromUtf8(slot.name);
  if (StateOfName(slot.name) != *slot.replaces) {
    if (!RemoveOnClose(slot.handle)) {
      FailWithLastError(slot.name, "cannot remove its temporary file");
    }
    CloseOutput(file);
    return {false, ""};
  }
  if (Injected(kInjectedError) ||
      !RenameOver(slot.handle, target, slot.replaces->present)) {
    FailWithLastError(slot.name, "cannot replace");
  }
  EndCommit(file);
  return {true, ""};
}

bool CommitOutputAsNew(FileHandle file, const ByteString& name) {
  const OutputsHeld held;
  FileSlot& slot = Slot(file);
  FinishWriting(slot);
  RunCommitAction(name, CommitMoment::kBefore);
  if (Injected(kInjectedError) ||
      !RenameOver(slot.handle, WideFromUtf8(name), false)) {
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
      return false;
    }
    FailWithError(name, "cannot create", error);
  }
  slot.name = name;
  EndCommit(file);
  return true;
}

bool MoveToNewName(const ByteString& from, const ByteString& to) {
  if (MoveFileExW(WideFromUtf8(from).c_str(), WideFromUtf8(to).c_str(),
                  MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return false;
  FailWithError(to, "cannot create", error);
}

void TakeModeAndTime(FileHandle output, FileHandle from) {
  FILETIME written;
  if (Injected(kInjectedError) ||
      !GetFileTime(Slot(from).handle, nullptr, nullptr, &written)) {
    FailWithLastError(Slot(output).name, "cannot write");
  }
  Slot(output).written_at = written;
}

// No replacement sets a file aside here.
std::vector<SetAsideFile> FindAbandonedSetAsideFiles() { return {}; }
void RemoveSetAsideFile(const SetAsideFile&) {}

}  // namespace vortrane
