// Conversions between UTF-16 and the byte strings of the program, and the
// wording of a system error on its way to the console.
#include "platform/windows/wide.h"

#include <windows.h>

namespace vortrane {
namespace {

// The causes that a user meets most are worded as on POSIX, so that a
// message reads the same on either system.
const char* CommonCause(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return "No such file or directory";
    case ERROR_ACCESS_DENIED:
      return "Permission denied";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "No space left on device";
    case ERROR_TOO_MANY_OPEN_FILES:
      return "Too many open files";
    default:
      return nullptr;
  }
}

// The system's own wording, without its full stop and line end, in the
// console's code page.
std::string SystemCause(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER |
                      FORMAT_MESSAGE_FROM_SYSTEM |
                      FORMAT_MESSAGE_IGNORE_INSERTS;
  DWORD length = FormatMessageW(flags, nullptr, error, 0,
                                reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string cause;
  if (length > 0 && text != nullptr)
    cause = BytesFromWide(text, kConsoleCodePage);
  if (text != nullptr) LocalFree(text);
  while (!cause.empty() && (cause.back() == '\r' || cause.back() == '\n' ||
                            cause.back() == '.' || cause.back() == ' ')) {
    cause.pop_back();
  }
  if (cause.empty()) cause = "system error " + std::to_string(error);
  return cause;
}

}  // namespace

std::string ErrorCause(unsigned long error) {
  const char* common = CommonCause(error);
  return common != nullptr ? common : SystemCause(error);
}

std::wstring WideFromUtf8(std::string_view utf8) {
  std::wstring wide;
  const int bytes = static_cast<int>(utf8.size());
  int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), bytes, nullptr, 0);
  if (size <= 0) return wide;
  wide.resize(static_cast<std::size_t>(size));
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), bytes, wide.data(), size);
  return wide;
}

std::string BytesFromWide(const wchar_t* wide, unsigned code_page) {
  std::string bytes;
  int size =
      WideCharToMultiByte(code_page, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return bytes;
  bytes.resize(static_cast<std::size_t>(size));
  WideCharToMultiByte(code_page, 0, wide, -1, bytes.data(), size, nullptr,
                      nullptr);
  bytes.pop_back();
  return bytes;
}

}  // namespace vortrane
