// Inputs on Windows: a file opened by its name, taken only where it is a
// file on a disk, with the identity that tells its states apart, and read
// at the file's own position or at an offset.
#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/files.h"
#include "platform/internal.h"
#include "platform/text.h"
#include "platform/windows/files.h"
#include "platform/windows/wide.h"

namespace vortrane {
namespace {

// A directory opens only with a special flag, so it would be reported as a
// refused access; it is named for what it is instead.
HANDLE OpenByName(const ByteString& name, DWORD* error) {
  if (Injected(kInjectedError)) {
    *error = kInjectedError;
    return INVALID_HANDLE_VALUE;
  }
  const std::wstring wide = WideFromUtf8(name);
  if (IsDirectory(wide)) {
    *error = ERROR_DIRECTORY;
    return INVALID_HANDLE_VALUE;
  }
  HANDLE handle =
      CreateFileW(wide.c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  *error = handle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
  return handle;
}

// The last write time's unit.
constexpr std::uint64_t kTicksPerSecond = 10000000;

std::uint64_t HighLow(DWORD high, DWORD low) {
  return static_cast<std::uint64_t>(high) << 32 | low;
}

// Devices such as CON or NUL have names of their own in every directory.
// False where the handle cannot be examined, with the last error set.
bool Examine(HANDLE handle, bool* regular) {
  SetLastError(ERROR_SUCCESS);
  const DWORD type = GetFileType(handle);
  *regular = type == FILE_TYPE_DISK;
  return type != FILE_TYPE_UNKNOWN || GetLastError() == ERROR_SUCCESS;
}

bool IsRegularFile(HANDLE handle) {
  bool regular = false;
  return Examine(handle, &regular) && regular;
}

// Closes an input that fails as it is opened, and ends the run naming it.
[[noreturn]] void FailToOpen(HANDLE handle, const ByteString& name) {
  const DWORD error = GetLastError();
  CloseHandle(handle);
  FailWithError(name, "cannot open", error);
}

// Reads at `at`, or at the current position where it is null. A failing
// read delivers half of what was asked, after which the file seems to end.
BOOL ReadSome(FileSlot& slot, std::uint8_t* into, std::size_t count,
              OVERLAPPED* at, DWORD* got) {
  *got = 0;
  count = FaultedReadCount(slot.faults, count);
  if (count == 0) return TRUE;
  return ReadFile(slot.handle, into, static_cast<DWORD>(count), got, at);
}

// Takes the identity an input had as it was opened.
void TakeOpenedInput(FileHandle file, HANDLE handle, const ByteString& name) {
  TakeSlot(file, handle, name);
  if (!IdentityOf(handle, &Slot(file).identity)) {
    FailWithLastError(name, "cannot open");
  }
}

}  // namespace

bool IdentityOf(HANDLE handle, FileIdentity* identity) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return false;
  const std::uint64_t written = HighLow(info.ftLastWriteTime.dwHighDateTime,
                                        info.ftLastWriteTime.dwLowDateTime);
  identity->volume = info.dwVolumeSerialNumber;
  identity->file = HighLow(info.nFileIndexHigh, info.nFileIndexLow);
  identity->size =
      static_cast<std::int64_t>(HighLow(info.nFileSizeHigh, info.nFileSizeLow));
  identity->written_seconds =
      static_cast<std::int64_t>(written / kTicksPerSecond);
  identity->written_fraction =
      static_cast<std::int64_t>(written % kTicksPerSecond);
  return true;
}

bool TryOpenInput(const ByteString& name, FileHandle* file) {
  const FileHandle unused = UnusedSlot(name);
  DWORD error = ERROR_SUCCESS;
  HANDLE handle = OpenByName(name, &error);
  if (handle == INVALID_HANDLE_VALUE) return false;
  if (!IsRegularFile(handle)) {
    CloseHandle(handle);
    return false;
  }
  TakeOpenedInput(unused, handle, name);
  *file = unused;
  return true;
}

ByteString WhyInputWillNotOpen(const ByteString& name) {
  DWORD error = ERROR_SUCCESS;
  HANDLE handle = OpenByName(name, &error);
  if (error == ERROR_DIRECTORY) return "is not a regular file";
  if (handle == INVALID_HANDLE_VALUE) {
    return JoinText({"cannot open: ", ErrorCause(error)});
  }
  bool regular = false;
  const bool examined = Examine(handle, &regular);
  error = GetLastError();
  CloseHandle(handle);
  if (!examined) return JoinText({"cannot open: ", ErrorCause(error)});
  return regular ? ByteString() : ByteString("is not a regular file");
}

bool OpenIfPresent(const ByteString& name, FileHandle* file) {
  const FileHandle unused = UnusedSlot(name);
  DWORD error = ERROR_SUCCESS;
  HANDLE handle = OpenByName(name, &error);
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_DIRECTORY) return false;
  if (handle == INVALID_HANDLE_VALUE) FailWithError(name, "cannot open", error);
  bool regular = false;
  if (!Examine(handle, &regular)) FailToOpen(handle, name);
  if (!regular) {
    CloseHandle(handle);
    return false;
  }
  TakeOpenedInput(unused, handle, name);
  *file = unused;
  return true;
}

FileHandle OpenInput(const ByteString& name) {
  BeginInputOpen(name);
  const FileHandle file = UnusedSlot(name);
  DWORD error = ERROR_SUCCESS;
  HANDLE handle = OpenByName(name, &error);
  if (error == ERROR_DIRECTORY) FailOnFile(name, "is not a regular file");
  if (handle == INVALID_HANDLE_VALUE) FailWithError(name, "cannot open", error);
  bool regular = false;
  if (!Examine(handle, &regular)) FailToOpen(handle, name);
  if (!regular) {
    CloseHandle(handle);
    FailOnFile(name, "is not a regular file");
  }
  TakeOpenedInput(file, handle, name);
  Slot(file).opened_as = Slot(file).identity;
  CheckInputIdentity(name, Slot(file).identity);
  return file;
}

// A reparse point, such as a symbolic link, opens as itself and is turned
// down, as is a directory.
bool OpenOtherRegularFile(const ByteString& name, FileHandle other,
                          FileHandle* file) {
  const FileHandle unused = UnusedSlot(name);
  const std::wstring wide = WideFromUtf8(name);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                     FILE_ATTRIBUTE_DEVICE)) != 0) {
    return false;
  }
  DWORD error = ERROR_SUCCESS;
  HANDLE handle = OpenByName(name, &error);
  if (error == ERROR_FILE_NOT_FOUND) return false;
  if (handle == INVALID_HANDLE_VALUE) FailWithError(name, "cannot open", error);
  FileIdentity identity;
  if (!IsRegularFile(handle) || !IdentityOf(handle, &identity) ||
      (other != kNoFile && identity.volume == Slot(other).identity.volume &&
       identity.file == Slot(other).identity.file)) {
    CloseHandle(handle);
    return false;
  }
  TakeOpenedInput(unused, handle, name);
  *file = unused;
  return true;
}

// The identity holds the time of last writing in seconds and ticks since
// 1601, as a FILETIME counts them, in UTC.
CalendarTime LocalTimeWritten(FileHandle file) {
  const FileIdentity& identity = Slot(file).identity;
  const std::uint64_t ticks =
      static_cast<std::uint64_t>(identity.written_seconds) * kTicksPerSecond +
      static_cast<std::uint64_t>(identity.written_fraction);
  const FILETIME written = {static_cast<DWORD>(ticks),
                            static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME utc;
  SYSTEMTIME local;
  if (!FileTimeToSystemTime(&written, &utc) ||
      !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
    return {};
  }
  return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute};
}

FileState StateOfName(const ByteString& name) {
  HANDLE handle =
      CreateFileW(WideFromUtf8(name).c_str(), 0,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      return {};
    }
    return {true, {}};
  }
  FileState state{true, {}};
  IdentityOf(handle, &state.identity);
  CloseHandle(handle);
  return state;
}

void CheckNotWrittenSinceOpen(FileHandle file) {
  const FileSlot& slot = Slot(file);
  FileIdentity now;
  if (slot.opened_as && IdentityOf(slot.handle, &now) &&
      now != *slot.opened_as) {
    FailOnChangedInput(slot.name);
  }
}

std::int64_t FileSize(FileHandle file) {
  LARGE_INTEGER size;
  if (Injected(kInjectedError) || !GetFileSizeEx(Slot(file).handle, &size)) {
    FailWithLastError(Slot(file).name, "cannot read its size");
  }
  return size.QuadPart;
}

void SetPosition(FileHandle file, std::int64_t offset) {
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  if (Injected(kInjectedError) ||
      !SetFilePointerEx(Slot(file).handle, distance, nullptr, FILE_BEGIN)) {
    FailWithLastError(Slot(file).name, "cannot set the position");
  }
}

std::size_t ReadBlock(FileHandle file, std::uint8_t* into, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    DWORD got = 0;
    if (!ReadSome(Slot(file), into + done, count - done, nullptr, &got)) {
      FailWithLastError(Slot(file).name, "cannot read");
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

// A read at an offset moves the file's position; it is put back, so that
// this read, like pread, leaves the position to ReadBlock alone. Only the
// reads are counted, as only they have a counterpart on POSIX.
std::size_t TryReadAt(FileHandle file, std::int64_t offset, std::uint8_t* into,
                      std::size_t count) {
  HANDLE handle = Slot(file).handle;
  LARGE_INTEGER position;
  const LARGE_INTEGER kHere = {};
  if (offset < 0 || !SetFilePointerEx(handle, kHere, &position, FILE_CURRENT)) {
    return 0;
  }
  std::size_t done = 0;
  while (done < count) {
    OVERLAPPED at = {};
    const auto from = static_cast<std::uint64_t>(offset) + done;
    at.Offset = static_cast<DWORD>(from & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(from >> 32);
    DWORD got = 0;
    if (!ReadSome(Slot(file), into + done, count - done, &at, &got) ||
        got == 0) {
      break;
    }
    done += got;
  }
  SetFilePointerEx(handle, position, nullptr, FILE_BEGIN);
  return done;
}

void CloseFile(FileHandle file) {
  CheckNotWrittenSinceOpen(file);
  HANDLE handle = Slot(file).handle;
  ByteString name = Slot(file).name;
  FreeSlot(file);
  if (!CloseHandle(handle) || Injected(kInjectedError)) {
    FailWithLastError(name, "cannot close");
  }
}

}  // namespace vortrane
