// The current directory on Windows: the files a search finds in it, how
// it spells a name, whether a name is that of a directory, and the change
// into another directory.
#include <windows.h>

#include <string>

#include "platform/files.h"
#include "platform/internal.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/windows/files.h"
#include "platform/windows/wide.h"

namespace vortrane {
namespace {

bool StartsIgnoringCase(const std::string& name, std::string_view prefix) {
  if (name.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (LowerAscii(name[i]) != LowerAscii(prefix[i])) return false;
  }
  return true;
}

}  // namespace

bool IsDirectory(const std::wstring& name) {
  DWORD attributes = GetFileAttributesW(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The search also matches by the short 8.3 form of a name.
std::vector<ByteString> FindEntries(std::string_view prefix) {
  std::vector<ByteString> names;
  const std::wstring pattern = WideFromUtf8(ByteString(prefix) + "*");
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW(pattern.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    std::string name = BytesFromWide(entry.cFileName, kUtf8CodePage);
    if (StartsIgnoringCase(name, prefix)) names.push_back(name);
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return names;
}

std::vector<ByteString> FindFiles(std::string_view prefix) {
  std::vector<ByteString> names = FindEntries(prefix);
  std::erase_if(names, [](const ByteString& name) {
    const DWORD attributes = GetFileAttributesW(WideFromUtf8(name).c_str());
    const DWORD not_a_file = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;
    return attributes == INVALID_FILE_ATTRIBUTES ||
           (attributes & not_a_file) != 0;
  });
  return names;
}

// The file system compares names without case; the search tells how the
// directory spells the name. It also matches by the short 8.3 form of a
// name, which is then not the name asked for.
ByteString NameOnDisk(const ByteString& name) {
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW(WideFromUtf8(name).c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return name;
  FindClose(search);
  const ByteString found = BytesFromWide(entry.cFileName, kUtf8CodePage);
  return SameNameInAnyCase(found, name) ? found : name;
}

void EnterDirectory(const ByteString& directory) {
  if (!SetCurrentDirectoryW(WideFromUtf8(directory).c_str())) {
    FailWithLastError(directory, "cannot change into");
  }
}

}  // namespace vortrane
