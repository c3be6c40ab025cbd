// Files on Windows. Each open file has a slot that remembers its name, so
// that a failure can be reported with it, and, for an output, the temporary
// file that stands in for it until it is complete. Names are UTF-8 byte
// strings, as on POSIX, so that every name a search returns opens again;
// letter case is the file system's concern, which ignores it.
//
// The same file operations as on POSIX are counted, in the same order, so
// that a test can make any one of them fail (InjectedFileFault). Windows
// has no call for two of them: a new file takes its permissions from its
// directory, and MOVEFILE_WRITE_THROUGH stands for the directory flush.
#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <string>

#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/windows/wide.h"

namespace vortrane {
namespace {

constexpr int kMaxOpenFiles = 8;
// A temporary file is named after its target, a dot and six characters.
constexpr std::size_t kTempSuffixLength = 7;
constexpr int kTempNameAttempts = 100;

struct FileSlot {
  HANDLE handle = INVALID_HANDLE_VALUE;
  ByteString name;
  bool is_output = false;
  std::int64_t position = 0;
  // Left by an injected fault: the file seems to end, the disk to be full.
  bool ends_early = false;
  bool disk_full = false;
  // Kept as a plain array so that the Ctrl-C handler can remove the file.
  wchar_t temp_path[kMaxTextLength + kTempSuffixLength + 1] = {};
};

FileSlot slots[kMaxOpenFiles];

// The console event handler runs on a thread of its own, beside the run.
// Every change to an output's slot and every use of an output's handle
// happen inside this section, so that the handler's sweep never meets an
// output half created, half written or half committed, nor closes a
// handle the run is using; the handler keeps the section until the
// process ends. It may be entered again on the same thread, so that a
// failure inside can end the run through the same sweep.
CRITICAL_SECTION& OutputsSection() {
  struct Section {
    Section() { InitializeCriticalSection(&section); }
    CRITICAL_SECTION section;
  };
  static Section outputs;
  return outputs.section;
}

class OutputsHeld {
 public:
  OutputsHeld() { EnterCriticalSection(&OutputsSection()); }
  ~OutputsHeld() { LeaveCriticalSection(&OutputsSection()); }
  OutputsHeld(const OutputsHeld&) = delete;
  OutputsHeld& operator=(const OutputsHeld&) = delete;
};

[[noreturn]] void FailWithError(const ByteString& name, const char* action,
                                DWORD error) {
  FailOnFile(name, JoinText({action, ": ", ErrorCause(error)}));
}

[[noreturn]] void FailWithLastError(const ByteString& name,
                                    const char* action) {
  FailWithError(name, action, GetLastError());
}

FileSlot& Slot(FileHandle file) { return slots[file]; }

// Found before the file is opened or created, so that running out of slots
// leaves nothing behind.
FileHandle UnusedSlot(const ByteString& name) {
  for (FileHandle file = 0; file < kMaxOpenFiles; ++file) {
    if (slots[file].handle == INVALID_HANDLE_VALUE) return file;
  }
  FailOnFile(name, "too many open files");
}

void TakeSlot(FileHandle file, HANDLE handle, const ByteString& name,
              bool is_output) {
  slots[file].handle = handle;
  slots[file].name = name;
  slots[file].is_output = is_output;
  slots[file].position = 0;
  slots[file].ends_early = false;
  slots[file].disk_full = false;
}

void FreeSlot(FileHandle file) {
  slots[file].handle = INVALID_HANDLE_VALUE;
  slots[file].temp_path[0] = L'\0';
}

// Sets the last error as the system would for a failed call; true when the
// call is the one a test asked to fail.
bool Injected(DWORD error) {
  if (!InjectedFileFault()) return false;
  SetLastError(error);
  return true;
}

// The error an injected fault reports wherever POSIX reports EIO.
constexpr DWORD kInjectedError = ERROR_IO_DEVICE;

// Reads at `at`, or at the current position where it is null. A failing
// read delivers half of what was asked, after which the file seems to end.
BOOL ReadSome(FileSlot& slot, std::uint8_t* into, std::size_t count,
              OVERLAPPED* at, DWORD* got) {
  *got = 0;
  if (slot.ends_early) return TRUE;
  if (InjectedFileFault()) {
    slot.ends_early = true;
    count /= 2;
  }
  if (count == 0) return TRUE;
  return ReadFile(slot.handle, into, static_cast<DWORD>(count), got, at);
}

// A failing write takes half of its bytes, after which the disk is full; a
// write made to change a byte stores its first byte changed and reports that
// one byte written, so that the caller writes the rest as usual.
BOOL WriteSome(FileSlot& slot, const std::uint8_t* from, std::size_t count,
               DWORD* written) {
  *written = 0;
  if (!slot.disk_full) {
    switch (InjectedWriteFault()) {
      case WriteFate::kStored:
        break;
      case WriteFate::kFails:
        slot.disk_full = true;
        count /= 2;
        if (count > 0) {
          return WriteFile(slot.handle, from, static_cast<DWORD>(count),
                           written, nullptr);
        }
        break;
      case WriteFate::kStoredChanged: {
        const std::uint8_t changed = ChangedByte(from[0]);
        return WriteFile(slot.handle, &changed, 1, written, nullptr);
      }
    }
  }
  if (slot.disk_full) {
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
  }
  return WriteFile(slot.handle, from, static_cast<DWORD>(count), written,
                   nullptr);
}

unsigned char LowerAscii(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

bool StartsIgnoringCase(const std::string& name, std::string_view prefix) {
  if (name.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (LowerAscii(name[i]) != LowerAscii(prefix[i])) return false;
  }
  return true;
}

bool IsDirectory(const std::wstring& name) {
  DWORD attributes = GetFileAttributesW(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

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

// Devices such as CON or NUL have names of their own in every directory.
bool IsRegularFile(HANDLE handle) {
  return GetFileType(handle) == FILE_TYPE_DISK;
}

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

HANDLE CreateTempFile(const std::wstring& name, wchar_t* temp_path) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    std::wcscpy(temp_path, name.c_str());
    MakeTempSuffix(temp_path + name.size(), static_cast<unsigned>(attempt));
    // Shared for reading only, so that the file can be read back before
    // it is committed.
    handle = CreateFileW(temp_path, GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
      break;
    }
  }
  return handle;
}

}  // namespace

const ByteString& FileName(FileHandle file) { return Slot(file).name; }

std::vector<ByteString> FindFiles(std::string_view prefix) {
  std::vector<ByteString> names;
  const std::wstring pattern = WideFromUtf8(ByteString(prefix) + "*");
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW(pattern.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const DWORD not_a_file = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;
    // The search also matches by the short 8.3 form of a name.
    std::string name = BytesFromWide(entry.cFileName, kUtf8CodePage);
    if ((entry.dwFileAttributes & not_a_file) == 0 &&
        StartsIgnoringCase(name, prefix)) {
      names.push_back(name);
    }
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return names;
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
  TakeSlot(unused, handle, name, false);
  *file = unused;
  return true;
}

bool OpenIfPresent(const ByteString& name, FileHandle* file) {
  const FileHandle unused = UnusedSlot(name);
  DWORD error = ERROR_SUCCESS;
  HANDLE handle = OpenByName(name, &error);
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_DIRECTORY) return false;
  if (handle == INVALID_HANDLE_VALUE) FailWithError(name, "cannot open", error);
  if (!IsRegularFile(handle)) {
    CloseHandle(handle);
    return false;
  }
  TakeSlot(unused, handle, name, false);
  *file = unused;
  return true;
}

FileHandle OpenInput(const ByteString& name) {
  const FileHandle file = UnusedSlot(name);
  DWORD error = ERROR_SUCCESS;
  HANDLE handle = OpenByName(name, &error);
  if (error == ERROR_DIRECTORY) FailOnFile(name, "is not a regular file");
  if (handle == INVALID_HANDLE_VALUE) FailWithError(name, "cannot open", error);
  if (!IsRegularFile(handle)) {
    CloseHandle(handle);
    FailOnFile(name, "is not a regular file");
  }
  TakeSlot(file, handle, name, false);
  return file;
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
  HANDLE handle = Slot(file).handle;
  ByteString name = Slot(file).name;
  FreeSlot(file);
  if (!CloseHandle(handle) || Injected(kInjectedError)) {
    FailWithLastError(name, "cannot close");
  }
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
  TakeSlot(file, handle, name, true);
  std::wcscpy(Slot(file).temp_path, temp_path);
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

// Windows has no call that copies a stretch of one open file into another;
// the bytes pass through the buffer.
void CopyFileBytes(FileHandle from, FileHandle to, std::int64_t count,
                   std::uint8_t* buffer, std::size_t buffer_size) {
  CopyThroughBuffer(from, to, count, buffer, buffer_size);
}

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
  TakeSlot(file, handle, name, false);
  return file;
}

// The flush is made as the commit or discard waits for it.
void StartFlush(FileHandle) {}

namespace {

// Flushes and closes an output's temporary file: a write the system took
// but could not store shows up here at the latest.
void FinishWriting(FileSlot& slot) {
  if (Injected(kInjectedError) || !FlushFileBuffers(slot.handle)) {
    FailWithLastError(slot.name, "cannot write");
  }
  BOOL closed = CloseHandle(slot.handle);
  slot.handle = INVALID_HANDLE_VALUE;
  if (!closed || Injected(kInjectedError)) {
    FailWithLastError(slot.name, "cannot write");
  }
}

}  // namespace

// A plain rename does not replace an existing file; MoveFileExW does, and
// with write-through it returns only once the new name is on the disk.
void CommitOutput(FileHandle file) {
  const OutputsHeld held;
  FileSlot& slot = Slot(file);
  FinishWriting(slot);
  const std::wstring target = WideFromUtf8(slot.name);
  // Windows refuses a directory in the way as a denied access.
  if (IsDirectory(target))
    FailOnFile(slot.name, "cannot replace: Is a directory");
  if (Injected(kInjectedError) ||
      !MoveFileExW(slot.temp_path, target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    FailWithLastError(slot.name, "cannot replace");
  }
  FreeSlot(file);
}

void DiscardOutput(FileHandle file) {
  const OutputsHeld held;
  FileSlot& slot = Slot(file);
  FinishWriting(slot);
  if (!DeleteFileW(slot.temp_path)) {
    FailWithLastError(slot.name, "cannot remove its temporary file");
  }
  // The move of a commit would fail on a directory of the output's name.
  if (IsDirectory(WideFromUtf8(slot.name)))
    FailOnFile(slot.name, "cannot replace: Is a directory");
  FreeSlot(file);
}

void EnterDirectory(const ByteString& directory) {
  if (!SetCurrentDirectoryW(WideFromUtf8(directory).c_str())) {
    FailWithLastError(directory, "cannot change into");
  }
}

void HoldOutputsUntilExit() { EnterCriticalSection(&OutputsSection()); }

void DiscardUnfinishedOutputs() {
  const OutputsHeld held;
  for (FileSlot& slot : slots) {
    if (slot.temp_path[0] == L'\0') continue;
    if (slot.handle != INVALID_HANDLE_VALUE) CloseHandle(slot.handle);
    DeleteFileW(slot.temp_path);
    slot.handle = INVALID_HANDLE_VALUE;
    slot.temp_path[0] = L'\0';
  }
}

void CloseEveryFile() {
  const OutputsHeld held;
  for (FileSlot& slot : slots) {
    if (slot.handle != INVALID_HANDLE_VALUE) CloseHandle(slot.handle);
    slot.handle = INVALID_HANDLE_VALUE;
  }
}

}  // namespace vortrane
