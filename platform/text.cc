// Byte strings, names compared in any letter case, and the code page 437
// table through which every console text passes, and which decodes the
// texts of a save for a document.
#include "platform/text.h"

#include <cstdint>

#include "platform/files.h"
#include "platform/internal.h"

namespace vortrane {

// The parts are joined in full before the cut, so it is the end that is lost: parts of 200 and 100
// bytes give 255, without the last 45.
ByteString JoinText(std::initializer_list<std::string_view> parts) {
  ByteString joined;
  for (std::string_view part : parts) joined.append(part);
  if (joined.size() > kMaxTextLength) joined.resize(kMaxTextLength);
  return joined;
}

// The length check keeps b[i] within b; two empty names count as the same.
bool SameNameInAnyCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

namespace {

// The glyphs that code page 437 shows for the control codes 0x00 to 0x1F;
// 0x00 shows as a blank.
constexpr char16_t kLowGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

// 0x7F stands apart because it falls between the two tables, which cover 0x00 to 0x1F and 0x80 to
// 0xFF.
constexpr char16_t kDeleteGlyph = 0x2302;

// Indexed by the byte less 0x80, so the order of the entries is the mapping: 0x80 gives 0x00C7,
// 0xFF gives 0x00A0.
constexpr char16_t kHighGlyphs[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Encodes one UTF-16 unit by itself and joins no surrogate pairs; the tables hold no surrogates,
// so three bytes are enough.
void AppendUtf8(char16_t code, std::string& out) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    // 0x00E9 becomes C3 A9.
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    // 0x2302 becomes E2 8C 82.
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

}  // namespace

std::string Cp437TextAsUtf8(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Where char is signed, a byte from 0x80 up would be negative, pass the test below as ASCII
    // and never reach the table.
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x80) {
      out.push_back(c);
    } else {
      AppendUtf8(kHighGlyphs[byte - 0x80], out);
    }
  }
  return out;
}

// The tests run upwards, so the last line sees only 0x80 and above: 0xE1 takes entry 97, 0x00DF.
char16_t Cp437Glyph(std::uint8_t byte) {
  if (byte < 0x20) return kLowGlyphs[byte];
  if (byte < 0x7F) return byte;
  if (byte == 0x7F) return kDeleteGlyph;
  return kHighGlyphs[byte - 0x80];
}

// Splits the bytes into the same ranges as Cp437Glyph, and the two must stay in step. A line feed,
// 0x0A, comes out as the glyph 0x25D9 and breaks no line, whereas Cp437TextAsUtf8 keeps it.
void AppendCp437AsUtf8(std::uint8_t byte, std::string& out) {
  if (byte < 0x20) {
    AppendUtf8(kLowGlyphs[byte], out);
  } else if (byte < 0x7F) {
    out.push_back(static_cast<char>(byte));
  } else if (byte == 0x7F) {
    AppendUtf8(kDeleteGlyph, out);
  } else {
    AppendUtf8(kHighGlyphs[byte - 0x80], out);
  }
}

}  // namespace vortrane
