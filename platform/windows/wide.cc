// Conversions between UTF-16 and the byte strings of the program.
#include "platform/windows/wide.h"

#include <windows.h>

namespace vortrane {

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
