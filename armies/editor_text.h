// An army's text as the player's editor gets it, in UTF-8 whatever the
// locale, and the text an editor gives back, in code page 437 again, with
// each place that cannot go back named by its line and column. Pure: no
// file, no console.
#ifndef VORTRANE_ARMIES_EDITOR_TEXT_H_
#define VORTRANE_ARMIES_EDITOR_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"

namespace vortrane {

// The army file's bytes in UTF-8: tab, CR and LF as themselves, 0x00 as ∅
// (U+2205), as the page shows it, and every other byte as the console
// shows it (☺ ♥ ♫ … Ä ß ░ ╬ …). Every byte has a character of its own, so
// that a text left as it was comes back as the very same bytes.
std::string Cp437AsEditorText(std::string_view bytes);

// What keeps a place of an edited text from becoming a byte.
struct TextFault {
  enum class Kind {
    kNoByte,        // a character that code page 437 does not hold
    kControlGlyph,  // the glyph of a control byte that may not come back
    kNotEncoded,    // bytes that are no character of the text's encoding
  };
  Kind kind = Kind::kNoByte;
  std::size_t line = 1;    // from 1
  std::size_t column = 1;  // in characters, from 1
  char32_t character = 0;  // of kNoByte and kControlGlyph
  std::uint8_t byte = 0;   // the control byte of kControlGlyph
  std::string bytes;       // of kNotEncoded, as many as stand in a row
};

struct TakenBack {
  // A byte for each character, and a stand-in for each one at fault and
  // each byte that is no character, so that the checks of an army file
  // see the text's length and opening.
  std::string bytes;
  std::vector<TextFault> faults;
};

// The text an editor saved: UTF-8, behind a byte order mark that is
// dropped, or UTF-16 where it begins with the mark of either byte order;
// each character mapped back by the table of Cp437AsEditorText. The glyph
// of a control byte comes back only as a byte that `army_file` held, and
// never for tab, CR and LF, which stand as themselves, as the page has it.
TakenBack TakeBackEditorText(std::string_view text, std::string_view army_file);

// The place and what is wrong there, in UTF-8: "line 3, column 9: "€"
// (U+20AC) has no byte in code page 437". `name` is the army file's.
std::string DescribeTextFault(const TextFault& fault, const ByteString& name);

// The bytes in UTF-8 as the console shows them, for a line in UTF-8 that
// names a file.
std::string Cp437AsShown(std::string_view bytes);

}  // namespace vortrane

#endif  // VORTRANE_ARMIES_EDITOR_TEXT_H_
