// Where an input stands on Windows: the directory entry of the name it was
// opened by, spelt as the directory spells it, the letter case being the
// file system's concern; for an entry that is a reparse point, a symbolic
// link or a junction, the final path of the file open, which the system
// reached through it; and the file's count of hard links.
#include <windows.h>

#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/internal.h"
#include "platform/text.h"
#include "platform/windows/files.h"
#include "platform/windows/wide.h"

namespace vortrane {
namespace {

// GetFinalPathNameByHandleW gives a path in the system's long form; an
// output's temporary file is made by the usual one.
constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
constexpr std::wstring_view kLongNetworkPrefix = L"\\\\?\\UNC\\";
constexpr std::wstring_view kNetworkPrefix = L"\\\\";

ByteString FinalPath(HANDLE handle, const ByteString& name) {
  wchar_t path[MAX_PATH];
  const DWORD size = GetFinalPathNameByHandleW(
      handle, path, MAX_PATH, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (size == 0) FailWithLastError(name, "cannot follow its link");
  if (size >= MAX_PATH) FailOnLongLinkTarget(name);
  std::wstring final(path, size);
  if (final.starts_with(kLongNetworkPrefix)) {
    final.replace(0, kLongNetworkPrefix.size(), kNetworkPrefix);
  } else if (final.starts_with(kLongPrefix)) {
    final.erase(0, kLongPrefix.size());
  }
  const ByteString target = BytesFromWide(final.c_str(), kUtf8CodePage);
  if (target.size() > kMaxTextLength) FailOnLongLinkTarget(name);
  return target;
}

}  // namespace

InputPlace PlaceOfInput(FileHandle file) {
  const FileSlot& slot = Slot(file);
  BY_HANDLE_FILE_INFORMATION information;
  if (Injected(kInjectedError) ||
      !GetFileInformationByHandle(slot.handle, &information)) {
    FailWithLastError(slot.name, "cannot find where it stands");
  }
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW(WideFromUtf8(slot.name).c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) {
    FailWithLastError(slot.name, "cannot find where it stands");
  }
  FindClose(search);
  InputPlace place;
  place.name = BytesFromWide(entry.cFileName, kUtf8CodePage);
  place.target = (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0
                     ? FinalPath(slot.handle, place.name)
                     : place.name;
  place.links = information.nNumberOfLinks;
  return place;
}

}  // namespace vortrane
