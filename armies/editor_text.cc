// The code page 437 table turned both ways for the player's editor: the
// console's glyphs, but tab, CR and LF as themselves and the zero byte as
// ∅, as the page shows them; and the editor's text, UTF-8 or UTF-16 with
// its mark, read back character by character with its faults placed by
// line and column.
#include <algorithm>
#include <array>
#include <cstdio>
#include <tuple>
#include <utility>

#include "armies/editor_text.h"
#include "platform/text.h"

namespace vortrane {
namespace {

constexpr std::uint8_t kTab = 0x09;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kReturn = 0x0D;
constexpr std::uint8_t kFirstPrintable = 0x20;
// The console shows the zero byte as a blank, which would come back as 20.
constexpr char16_t kZeroMark = 0x2205;
constexpr std::string_view kUtf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigEndianMark = "\xFE\xFF";
// Each place names at most so many of its bytes.
constexpr std::size_t kMostBytesNamed = 8;
// What stands in for a character at fault among the bytes taken back.
constexpr char kStandIn = '?';

bool StandsAsItself(std::uint8_t byte) {
  return byte == kTab || byte == kLineFeed || byte == kReturn;
}

char16_t GlyphOf(std::uint8_t byte) {
  return byte == 0 ? kZeroMark : Cp437Glyph(byte);
}

void AppendUtf8(char32_t code, std::string& out) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// The glyphs in order, each with its byte, for a binary search.
using GlyphTable = std::array<std::pair<char16_t, std::uint8_t>, 256>;

const GlyphTable& BytesByGlyph() {
  static const GlyphTable table = [] {
    GlyphTable glyphs;
    for (int byte = 0; byte < 256; ++byte) {
      const auto b = static_cast<std::uint8_t>(byte);
      glyphs[b] = {GlyphOf(b), b};
    }
    std::sort(glyphs.begin(), glyphs.end());
    return glyphs;
  }();
  return table;
}

// The byte whose glyph `character` is; false where none has it.
bool ByteOfGlyph(char32_t character, std::uint8_t* byte) {
  if (character > 0xFFFF) return false;
  const GlyphTable& table = BytesByGlyph();
  const auto at = std::lower_bound(
      table.begin(), table.end(),
      std::pair{static_cast<char16_t>(character), std::uint8_t{0}});
  if (at == table.end() || at->first != character) return false;
  *byte = at->second;
  return true;
}

// A character read from the text, or, where `valid` is false, `length`
// bytes that are none.
struct Unit {
  char32_t character = 0;
  std::size_t length = 1;
  bool valid = false;
};

std::uint8_t ByteAt(std::string_view text, std::size_t at) {
  return static_cast<std::uint8_t>(text[at]);
}

// RFC 3629: no overlong form, no surrogate, nothing above U+10FFFF.
Unit NextUtf8(std::string_view text, std::size_t at) {
  const std::uint8_t first = ByteAt(text, at);
  if (first < 0x80) return {first, 1, true};
  std::size_t length = 0;
  char32_t code = 0;
  std::uint8_t lowest = 0x80;
  std::uint8_t highest = 0xBF;
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2;
    code = first & 0x1F;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3;
    code = first & 0x0F;
    if (first == 0xE0) lowest = 0xA0;
    if (first == 0xED) highest = 0x9F;
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4;
    code = first & 0x07;
    if (first == 0xF0) lowest = 0x90;
    if (first == 0xF4) highest = 0x8F;
  }
  if (length == 0 || text.size() - at < length) return {};
  for (std::size_t i = 1; i < length; ++i) {
    const std::uint8_t next = ByteAt(text, at + i);
    if (next < lowest || next > highest) return {};
    code = code << 6 | (next & 0x3F);
    lowest = 0x80;
    highest = 0xBF;
  }
  return {code, length, true};
}

char16_t Utf16At(std::string_view text, std::size_t at, bool big_endian) {
  const std::uint8_t a = ByteAt(text, at);
  const std::uint8_t b = ByteAt(text, at + 1);
  return static_cast<char16_t>(big_endian ? a << 8 | b : b << 8 | a);
}

// A surrogate of a pair stands only with its other half.
Unit NextUtf16(std::string_view text, std::size_t at, bool big_endian) {
  if (text.size() - at < 2) return {0, text.size() - at, false};
  const char16_t unit = Utf16At(text, at, big_endian);
  if (unit < 0xD800 || unit > 0xDFFF) return {unit, 2, true};
  if (unit >= 0xDC00 || text.size() - at < 4) return {0, 2, false};
  const char16_t low = Utf16At(text, at + 2, big_endian);
  if (low < 0xDC00 || low > 0xDFFF) return {0, 2, false};
  return {
      static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)),
      4, true};
}

enum class Encoding { kUtf8, kUtf16LittleEndian, kUtf16BigEndian };

// The encoding the text's opening names, and the bytes of its mark.
std::pair<Encoding, std::size_t> EncodingOf(std::string_view text) {
  if (text.starts_with(kUtf16LittleEndianMark)) {
    return {Encoding::kUtf16LittleEndian, kUtf16LittleEndianMark.size()};
  }
  if (text.starts_with(kUtf16BigEndianMark)) {
    return {Encoding::kUtf16BigEndian, kUtf16BigEndianMark.size()};
  }
  constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
  return {Encoding::kUtf8, text.starts_with(kUtf8Mark) ? kUtf8Mark.size() : 0};
}

// Reads the text's characters one after the other, counting lines and
// columns; bytes that are none in a row make one place.
class TextReader {
 public:
  TextReader(std::string_view text, std::string_view army_file) : text_(text) {
    std::tie(encoding_, at_) = EncodingOf(text);
    for (const char c : army_file) {
      const auto byte = static_cast<std::uint8_t>(c);
      if (byte < kFirstPrintable) held_[byte] = true;
    }
  }

  TakenBack ReadAll() {
    while (at_ < text_.size()) {
      const Unit unit =
          encoding_ == Encoding::kUtf8
              ? NextUtf8(text_, at_)
              : NextUtf16(text_, at_, encoding_ == Encoding::kUtf16BigEndian);
      if (unit.valid) {
        Take(unit.character);
      } else {
        TakeNotEncoded(text_.substr(at_, unit.length));
      }
      at_ += unit.length;
    }
    return std::move(back_);
  }

 private:
  void Fault(TextFault fault) {
    fault.line = line_;
    fault.column = column_;
    back_.faults.push_back(std::move(fault));
    back_.bytes.push_back(kStandIn);
  }

  void Take(char32_t character) {
    after_fault_ = false;
    std::uint8_t byte = 0;
    if (character == '\n') {
      back_.bytes.push_back(static_cast<char>(kLineFeed));
      ++line_;
      column_ = 1;
      return;
    }
    if (character == '\t' || character == '\r') {
      back_.bytes.push_back(static_cast<char>(character));
    } else if (!ByteOfGlyph(character, &byte)) {
      Fault({TextFault::Kind::kNoByte, 0, 0, character, 0, {}});
    } else if (byte < kFirstPrintable &&
               (StandsAsItself(byte) || !held_[byte])) {
      Fault({TextFault::Kind::kControlGlyph, 0, 0, character, byte, {}});
    } else {
      back_.bytes.push_back(static_cast<char>(byte));
    }
    ++column_;
  }

  // Each byte that begins no character counts as one, as an editor shows
  // it, and stands in the bytes as one.
  void TakeNotEncoded(std::string_view bytes) {
    if (after_fault_) {
      back_.faults.back().bytes.append(bytes);
      back_.bytes.push_back(kStandIn);
    } else {
      Fault({TextFault::Kind::kNotEncoded, 0, 0, 0, 0, std::string(bytes)});
    }
    after_fault_ = true;
    ++column_;
  }

  std::string_view text_;
  Encoding encoding_ = Encoding::kUtf8;
  std::size_t at_ = 0;
  std::array<bool, kFirstPrintable> held_ = {};
  std::size_t line_ = 1;
  std::size_t column_ = 1;
  // Whether the last place read was bytes that are no character.
  bool after_fault_ = false;
  TakenBack back_;
};

// Characters that would move, hide or change the text around them, or
// that a terminal takes for a command, are named by their code alone.
bool IsShownInQuotes(char32_t c) {
  return !(c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0xAD ||
           (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF ||
           (c >= 0xFFF9 && c <= 0xFFFB) || (c >= 0xE0000 && c <= 0xE007F));
}

std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

// "“€” (U+20AC)", with straight quotes; "U+200B" alone.
std::string CharacterNamed(char32_t character) {
  const std::string code = "U+" + Hex(character, 4);
  if (!IsShownInQuotes(character)) return code;
  std::string quoted = "\"";
  AppendUtf8(character, quoted);
  return quoted + "\" (" + code + ")";
}

std::string BytesNamed(std::string_view bytes) {
  std::string named = bytes.size() == 1 ? "the byte" : "the bytes";
  for (std::size_t i = 0; i < std::min(bytes.size(), kMostBytesNamed); ++i) {
    named += " " + Hex(static_cast<std::uint8_t>(bytes[i]), 2);
  }
  if (bytes.size() > kMostBytesNamed) named += " \u2026";
  return named + (bytes.size() == 1 ? " is" : " are");
}

}  // namespace

std::string Cp437AsEditorText(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    AppendUtf8(StandsAsItself(byte) ? byte : GlyphOf(byte), text);
  }
  return text;
}

TakenBack TakeBackEditorText(std::string_view text,
                             std::string_view army_file) {
  return TextReader(text, army_file).ReadAll();
}

std::string DescribeTextFault(const TextFault& fault, const ByteString& name) {
  const std::string place = "line " + std::to_string(fault.line) + ", column " +
                            std::to_string(fault.column) + ": ";
  switch (fault.kind) {
    case TextFault::Kind::kNoByte:
      return place + CharacterNamed(fault.character) +
             " has no byte in code page 437";
    case TextFault::Kind::kControlGlyph:
      return place + CharacterNamed(fault.character) +
             " stands for the control byte " + Hex(fault.byte, 2) +
             (StandsAsItself(fault.byte)
                  ? ", which the text holds as itself"
                  : ", which " + Cp437AsShown(name) + " did not hold");
    case TextFault::Kind::kNotEncoded:
      break;
  }
  return place + BytesNamed(fault.bytes) +
         " neither UTF-8 nor UTF-16 with its byte order mark";
}

std::string Cp437AsShown(std::string_view bytes) {
  std::string shown;
  for (const char c : bytes) {
    AppendUtf8(Cp437Glyph(static_cast<std::uint8_t>(c)), shown);
  }
  return shown;
}

}  // namespace vortrane
