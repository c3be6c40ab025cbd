// The texts of the platform layer: the single-byte strings that every name,
// typed line and text of a save is, and their code page 437 form in UTF-8.
// The platform headers (text.h, console.h, files.h, process.h, memory.h)
// are the operating system as the rest of the program sees it: nothing
// outside platform/ includes a system header.
#ifndef VORTRANE_PLATFORM_TEXT_H_
#define VORTRANE_PLATFORM_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vortrane {

// Texts, names and typed lines: single-byte characters, at most
// kMaxTextLength of them.
using ByteString = std::string;
constexpr std::size_t kMaxTextLength = 255;

// Concatenates the parts, cutting the result to kMaxTextLength bytes.
ByteString JoinText(std::initializer_list<std::string_view> parts);
// Code page 437 text in UTF-8 as a document holds it, not as the console
// shows it: the bytes 0x00 to 0x1F and 0x7F stay the control characters
// they are, each other byte becomes its code page 437 character.
std::string Cp437TextAsUtf8(std::string_view text);
// The character the console shows for the code page 437 byte: 0x00 as a
// blank, the other control bytes and 0x7F as their glyphs (☺ ♥ ♫ … ⌂).
char16_t Cp437Glyph(std::uint8_t byte);

}  // namespace vortrane

#endif  // VORTRANE_PLATFORM_TEXT_H_
