// The table of open files on Windows: the slot of each, found by its
// handle, the section that keeps the console event handler's sweep apart
// from the run's outputs, and the failure that names a file by the name
// its slot holds.
#include <windows.h>

#include "platform/files.h"
#include "platform/internal.h"
#include "platform/text.h"
#include "platform/windows/files.h"
#include "platform/windows/wide.h"

namespace vortrane {
namespace {

FileSlot slots[kMaxOpenFiles];

}  // namespace

FileSlot& Slot(FileHandle file) { return slots[file]; }

FileHandle UnusedSlot(const ByteString& name) {
  for (FileHandle file = 0; file < kMaxOpenFiles; ++file) {
    if (slots[file].handle == INVALID_HANDLE_VALUE) return file;
  }
  FailOnFile(name, "too many open files");
}

void TakeSlot(FileHandle file, HANDLE handle, const ByteString& name) {
  slots[file].handle = handle;
  slots[file].name = name;
  slots[file].position = 0;
  slots[file].opened_as.reset();
  slots[file].identity = {};
  slots[file].replaces.reset();
  slots[file].written_at.reset();
  slots[file].faults = {};
}

FileState StateWhenOpened(FileHandle file) {
  return {true, slots[file].identity};
}

void FreeSlot(FileHandle file) {
  slots[file].handle = INVALID_HANDLE_VALUE;
  slots[file].temp_path[0] = L'\0';
}

CRITICAL_SECTION& OutputsSection() {
  struct Section {
    Section() { InitializeCriticalSection(&section); }
    CRITICAL_SECTION section;
  };
  static Section outputs;
  return outputs.section;
}

void HoldOutputsUntilExit() { EnterCriticalSection(&OutputsSection()); }

void FailWithError(const ByteString& name, const char* action, DWORD error) {
  FailOnFile(name, JoinText({action, ": ", ErrorCause(error)}));
}

void FailWithLastError(const ByteString& name, const char* action) {
  FailWithError(name, action, GetLastError());
}

const ByteString& FileName(FileHandle file) { return Slot(file).name; }

void CloseEveryFile() {
  const OutputsHeld held;
  for (FileSlot& slot : slots) {
    if (slot.handle != INVALID_HANDLE_VALUE) CloseHandle(slot.handle);
    slot.handle = INVALID_HANDLE_VALUE;
  }
}

}  // namespace vortrane
