// Outputs on Windows, which no failure may leave half written: each is
// written to a temporary file beside its name, which the commit flushes,
// renames over the name through its own handle and flushes again, so that
// the new name is on the disk. Until then an earlier file of that name
// stays as it was.
//
// The output's handle shares no deletion, and it renames or removes the
// file itself before it is closed, so that a run that clears away the
// leftovers of runs killed before can remove no temporary file of a run
// still going.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/internal.h"
#include "platform/text.h"
#include "platform/windows/files.h"
#include "platform/windows/wide.h"

namespace vortrane {
namespace {

constexpr int kTempNameAttempts = 100;

// Six characters that differ from run to run and from try to try.
void MakeTempSuffix(wchar_t* suffix, unsigned attempt) {
  static constexpr wchar_t kDigits[] = L"0123456789abcdefghijklmnopqrstuv";
  unsigned value = GetCurrentProcessId() * 7919u + GetTickCount() + attempt;
  suffix[0] = L'.';
  for (std::size_t i = 1; i < kTempSuffixLength; ++i) {
    suffix[i] = kDigits[value % 32];
    value /= 32;
  }
  suffix[kTempSuffixLength] = L'\0';
}

// The prefix stands before the file's own name, behind the directories of
// a path such as a link's target gives.
HANDLE CreateTempFile(const std::wstring& name, wchar_t* temp_path) {
  const std::size_t base = name.find_last_of(L"\\/") + 1;
  std::wstring temp = name;
  temp.insert(base, WideFromUtf8(kTemporaryPrefix));
  HANDLE handle = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    std::wcscpy(temp_path, temp.c_str());
    MakeTempSuffix(temp_path + temp.size(), static_cast<unsigned>(attempt));
    // Shared for reading only, so that the file can be read back before
    // it is committed.
    handle = CreateFileW(temp_path, GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                         nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
      break;
    }
  }
  return handle;
}

// A write, as a test may have asked it to suffer (FaultedWrite).
BOOL WriteSome(FileSlot& slot, const std::uint8_t* from, std::size_t count,
               DWORD* written) {
  *written = 0;
  if (FaultedWrite(slot.faults, &count) == WriteFate::kStoredChanged) {
    const std::uint8_t changed = ChangedByte(from[0]);
    return WriteFile(slot.handle, &changed, 1, written, nullptr);
  }
  if (count == 0) {
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
  }
  return WriteFile(slot.handle, from, static_cast<DWORD>(count), written,
                   nullptr);
}

// A file in place takes a time of last writing through a handle of its
// own, which writes nothing after it.
void SetWrittenAt(const ByteString& name, const FILETIME& written) {
  HANDLE handle =
      CreateFileW(WideFromUtf8(name).c_str(), FILE_WRITE_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  const BOOL set = handle != INVALID_HANDLE_VALUE &&
                   SetFileTime(handle, nullptr, nullptr, &written);
  const DWORD error = GetLastError();
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  if (!set)
    FailWithError(name, "written, but its time could not be kept", error);
}

}  // namespace

// Flushes an output's temporary file: a write the system took but could
// not store shows up here at the latest.
void FinishWriting(FileSlot& slot) {
  if (Injected(kInjectedError) || !FlushFileBuffers(slot.handle) ||
      !IdentityOf(slot.handle, &slot.identity)) {
    FailWithLastError(slot.name, "cannot write");
  }
}

// Renames the temporary file over `target` through the output's handle;
// the name is taken relative to the current directory, where every output
// lies but the file a link leads to, whose name is a full path.
BOOL RenameOver(HANDLE handle, const std::wstring& target, bool replace) {
  const auto name_bytes = static_cast<DWORD>(target.size() * sizeof(wchar_t));
  // Zeroed, and room for the name's closing zero.
  std::vector<std::uint64_t> buffer(
      (sizeof(FILE_RENAME_INFO) + name_bytes) / sizeof(std::uint64_t) + 1);
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = replace ? TRUE : FALSE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = name_bytes;
  std::memcpy(rename->FileName, target.data(), name_bytes);
  return SetFileInformationByHandle(
      handle, FileRenameInfo, rename,
      static_cast<DWORD>(buffer.size() * sizeof(std::uint64_t)));
}

// Removes the temporary file as its handle closes.
BOOL RemoveOnClose(HANDLE handle) {
  FILE_DISPOSITION_INFO disposition = {TRUE};
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                    sizeof disposition);
}

// Closes an output whose temporary file is renamed or removed; the
// flushes before have reported what could fail.
void CloseOutput(FileHandle file) {
  CloseHandle(Slot(file).handle);
  FreeSlot(file);
}

FileHandle CreateOutput(const ByteString& name) {
  const FileHandle file = UnusedSlot(name);
  wchar_t temp_path[sizeof FileSlot::temp_path / sizeof(wchar_t)];
  const std::wstring wide = WideFromUtf8(name);
  if (wide.size() > kMaxTextLength) {
    FailWithError(name, "cannot create", ERROR_FILENAME_EXCED_RANGE);
  }
  const OutputsHeld held;
  HANDLE handle = Injected(kInjectedError) ? INVALID_HANDLE_VALUE
                                           : CreateTempFile(wide, temp_path);
  if (handle == INVALID_HANDLE_VALUE) FailWithLastError(name, "cannot create");
  // Recorded before the name is copied, which may find no memory.
  std::wcscpy(Slot(file).temp_path, temp_path);
  TakeSlot(file, handle, name);
  return file;
}

void WriteBlock(FileHandle file, const std::uint8_t* from, std::size_t count) {
  const OutputsHeld held;
  while (count > 0) {
    DWORD written = 0;
    if (!WriteSome(Slot(file), from, count, &written)) {
      FailWithLastError(Slot(file).name, "cannot write");
    }
    if (written == 0)
      FailWithError(Slot(file).name, "cannot write", ERROR_DISK_FULL);
    from += written;
    count -= written;
    Slot(file).position += written;
  }
}

std::int64_t OutputPosition(FileHandle file) { return Slot(file).position; }

// The output's own handle writes to the file, so it is shared for writing;
// and for deleting, so that the sweep of unfinished outputs can remove the
// file while it is open here: it goes when this handle is closed, at the
// latest when the process ends, which follows every sweep.
FileHandle OpenUnfinishedOutput(FileHandle output) {
  const OutputsHeld held;
  const ByteString name = Slot(output).name;
  const FileHandle file = UnusedSlot(name);
  HANDLE handle =
      Injected(kInjectedError)
          ? INVALID_HANDLE_VALUE
          : CreateFileW(Slot(output).temp_path, GENERIC_READ,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    FailWithLastError(name, "cannot read back");
  TakeSlot(file, handle, name);
  return file;
}

// The flush is made as the commit or discard waits for it.
void StartFlush(FileHandle) {}

// The flush after the rename stands for MOVEFILE_WRITE_THROUGH, which
// flushes the file moved so: the file is in place already, and a failure
// says so.
FileState CommitOutput(FileHandle file) {
  const OutputsHeld held;
  FileSlot& slot = Slot(file);
  FinishWriting(slot);
  const std::wstring target = WideFromUtf8(slot.name);
  // Windows refuses a directory in the way as a denied access.
  if (IsDirectory(target))
    FailOnFile(slot.name, "cannot replace: Is a directory");
  if (Injected(kInjectedError) || !RenameOver(slot.handle, target, true)) {
    FailWithLastError(slot.name, "cannot replace");
  }
  return EndCommit(file);
}

FileState EndCommit(FileHandle file) {
  FileSlot& slot = Slot(file);
  NoteCommitted(slot.name);
  const BOOL flushed =
      !Injected(kInjectedError) && FlushFileBuffers(slot.handle);
  const DWORD error = GetLastError();
  const ByteString name = slot.name;
  const FileState placed{true, slot.identity};
  const std::optional<FILETIME> written_at = slot.written_at;
  CloseOutput(file);
  if (!flushed) FailWithError(name, kWrittenButNotFlushed, error);
  if (written_at) SetWrittenAt(name, *written_at);
  return placed;
}

void DiscardOutput(FileHandle file) {
  const OutputsHeld held;
  FileSlot& slot = Slot(file);
  FinishWriting(slot);
  if (!RemoveOnClose(slot.handle)) {
    FailWithLastError(slot.name, "cannot remove its temporary file");
  }
  const ByteString name = slot.name;
  CloseOutput(file);
  // The rename of a commit would fail on a directory of the output's name.
  if (IsDirectory(WideFromUtf8(name)))
    FailOnFile(name, "cannot replace: Is a directory");
}

void DiscardUnfinishedOutputs() {
  const OutputsHeld held;
  for (FileHandle file = 0; file < kMaxOpenFiles; ++file) {
    FileSlot& slot = Slot(file);
    if (slot.temp_path[0] == L'\0') continue;
    if (slot.handle != INVALID_HANDLE_VALUE) CloseHandle(slot.handle);
    DeleteFileW(slot.temp_path);
    slot.handle = INVALID_HANDLE_VALUE;
    slot.temp_path[0] = L'\0';
  }
}

// A run still going holds its temporary files open without sharing their
// deletion, so only the leftovers of ended runs go.
void RemoveLeftoverOutputs() {
  for (const ByteString& name : FindFiles(kTemporaryPrefix)) {
    if (IsTemporaryName(name)) DeleteFileW(WideFromUtf8(name).c_str());
  }
}

}  // namespace vortrane
