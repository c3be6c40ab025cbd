// The UTF-16 of the Windows API and the program's byte strings, for the
// Windows side of the platform layer only.
#ifndef VORTRANE_PLATFORM_WINDOWS_WIDE_H_
#define VORTRANE_PLATFORM_WINDOWS_WIDE_H_

#include <string>
#include <string_view>

namespace vortrane {

// Console text is code page 437; so is what a typed character becomes, and
// the system's own wording of an error on its way to the console.
constexpr unsigned kConsoleCodePage = 437;
constexpr unsigned kUtf8CodePage = 65001;

std::wstring WideFromUtf8(std::string_view utf8);
// `wide` ends with a zero; characters the code page lacks become '?'.
std::string BytesFromWide(const wchar_t* wide, unsigned code_page);
// The system's wording of error `error` (a GetLastError code), in the
// console's code page; the causes a user meets most are worded as on POSIX.
std::string ErrorCause(unsigned long error);

}  // namespace vortrane

#endif  // VORTRANE_PLATFORM_WINDOWS_WIDE_H_
