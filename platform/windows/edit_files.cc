// The files of an edit on Windows: the directory of the run's own that the
// editor's text lies in, which takes its permissions from the directory
// around it as every new file does, and the removal of it and of a file
// the run put in place.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/internal.h"
#include "platform/text.h"
#include "platform/windows/files.h"
#include "platform/windows/wide.h"

namespace vortrane {
namespace {

constexpr int kDirectoryNameAttempts = 100;
constexpr std::size_t kRandomLength = 6;

// Six characters that differ from run to run and from try to try; the
// directory's creation, which fails where the name is taken, makes it the
// run's own.
ByteString RandomPart(unsigned attempt) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuv";
  unsigned value =
      GetCurrentProcessId() * 7919u + GetTickCount() + attempt * 104729u;
  ByteString part;
  for (std::size_t i = 0; i < kRandomLength; ++i) {
    part.push_back(kDigits[value % 32]);
    value /= 32;
  }
  return part;
}

std::vector<std::wstring> EntriesOf(const std::wstring& directory) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW((directory + L"\\*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = entry.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return names;
}

}  // namespace

ByteString CreatePrivateDirectory(std::string_view prefix) {
  const ByteString pattern = JoinText({prefix, "XXXXXX"});
  if (Injected(kInjectedError)) FailWithLastError(pattern, "cannot create");
  for (int attempt = 0; attempt < kDirectoryNameAttempts; ++attempt) {
    const ByteString name =
        JoinText({prefix, RandomPart(static_cast<unsigned>(attempt))});
    if (CreateDirectoryW(WideFromUtf8(name).c_str(), nullptr)) return name;
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      FailWithLastError(name, "cannot create");
    }
  }
  FailWithLastError(pattern, "cannot create");
}

// An editor's backup file is removed with the text; a directory it made
// goes only where it is empty.
ByteString RemovePrivateDirectory(const ByteString& name) {
  if (Injected(kInjectedError)) return ErrorCause(GetLastError());
  const std::wstring directory = WideFromUtf8(name);
  for (const std::wstring& entry : EntriesOf(directory)) {
    const std::wstring path = directory + L"\\" + entry;
    if (!DeleteFileW(path.c_str())) RemoveDirectoryW(path.c_str());
  }
  if (RemoveDirectoryW(directory.c_str())) return "";
  return ErrorCause(GetLastError());
}

ByteString RemoveFile(const ByteString& name) {
  if (Injected(kInjectedError) || !DeleteFileW(WideFromUtf8(name).c_str())) {
    return ErrorCause(GetLastError());
  }
  return "";
}

}  // namespace vortrane
