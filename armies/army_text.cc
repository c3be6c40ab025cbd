// What an editor may have done to an army file between an extraction and a
// build: an opening that no longer makes an army record, and the tabs, line
// ends and letters that editors change on their own. The army's record in
// the savefile shows what the text held before.
#include <array>
#include <cstring>
#include <optional>
#include <utility>

#include "armies/build.h"
#include "armies/finding.h"
#include "platform/console.h"
#include "platform/text.h"

namespace vortrane {
namespace {

bool OpensWith(const std::uint8_t* bytes, std::size_t count,
               std::string_view text) {
  return count >= text.size() &&
         std::memcmp(bytes, text.data(), text.size()) == 0;
}

// The bounds of a UTF-8 continuation byte (RFC 3629): the second byte after
// E0, ED, F0 and F4 is narrowed, so that no overlong form, no surrogate and
// nothing above U+10FFFF counts as well-formed.
constexpr std::uint8_t kLowestContinuation = 0x80;
constexpr std::uint8_t kHighestContinuation = 0xBF;

constexpr bool IsAsciiLetter(std::uint8_t byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

// The Latin signs a player types, as LatinSignCount numbers them.
constexpr std::uint32_t kLatinFirst = 0xA0;
constexpr std::uint32_t kLatinEnd = 0x180;
constexpr std::uint32_t kPunctuationFirst = 0x2010;
constexpr std::uint32_t kPunctuationEnd = 0x2027;
constexpr std::uint32_t kEuroSign = 0x20AC;
static_assert(LatinSignCount == kLatinEnd - kLatinFirst + kPunctuationEnd -
                                    kPunctuationFirst + 1);

// A code point's number among the Latin signs; -1 for any other.
int LatinSignNumber(std::uint32_t code_point) {
  if (code_point >= kLatinFirst && code_point < kLatinEnd) {
    return static_cast<int>(code_point - kLatinFirst);
  }
  if (code_point >= kPunctuationFirst && code_point < kPunctuationEnd) {
    return static_cast<int>(kLatinEnd - kLatinFirst + code_point -
                            kPunctuationFirst);
  }
  return code_point == kEuroSign ? static_cast<int>(LatinSignCount) - 1 : -1;
}

// A sequence just ended. A Latin sign is noted beside a letter where one
// stands before it; else the byte behind it tells.
void NoteSequenceEnd(TextTraits& traits) {
  traits.utf8_sequence = true;
  const int sign = LatinSignNumber(traits.code_point);
  if (sign < 0) return;
  traits.latin_utf8.set(static_cast<std::size_t>(sign));
  if (traits.letter_before) {
    traits.latin_utf8_by_letter.set(static_cast<std::size_t>(sign));
  } else {
    traits.sign_due = sign;
  }
}

// A byte that no sequence waits for, behind `last`: the first of one, or a
// byte of none.
void NoteUtf8Start(TextTraits& traits, std::uint8_t byte, std::uint8_t last) {
  traits.next_lowest = kLowestContinuation;
  traits.next_highest = kHighestContinuation;
  if (byte < kLowestContinuation) return;
  traits.letter_before = IsAsciiLetter(last);
  if (byte >= 0xC2 && byte <= 0xDF) {
    traits.continuations_due = 1;
    traits.code_point = byte & 0x1F;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    traits.continuations_due = 2;
    traits.code_point = byte & 0x0F;
    if (byte == 0xE0) traits.next_lowest = 0xA0;
    if (byte == 0xED) traits.next_highest = 0x9F;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    traits.continuations_due = 3;
    traits.code_point = byte & 0x07;
    if (byte == 0xF0) traits.next_lowest = 0x90;
    if (byte == 0xF4) traits.next_highest = 0x8F;
  } else {
    traits.utf8_broken = true;
  }
}

// Decoding goes on past a break, so that a text that mixes UTF-8 with
// other bytes shows the letters it holds in UTF-8.
void NoteUtf8(TextTraits& traits, std::uint8_t byte, std::uint8_t last) {
  if (traits.sign_due >= 0) {
    if (IsAsciiLetter(byte)) {
      traits.latin_utf8_by_letter.set(
          static_cast<std::size_t>(traits.sign_due));
    }
    traits.sign_due = -1;
  }
  if (traits.continuations_due > 0) {
    if (byte >= traits.next_lowest && byte <= traits.next_highest) {
      traits.next_lowest = kLowestContinuation;
      traits.next_highest = kHighestContinuation;
      traits.code_point = traits.code_point << 6 | (byte & 0x3F);
      if (--traits.continuations_due == 0) NoteSequenceEnd(traits);
      return;
    }
    // The byte that breaks the sequence may begin one of its own.
    traits.utf8_broken = true;
    traits.continuations_due = 0;
  }
  NoteUtf8Start(traits, byte, last);
}

// Notes the UTF-8 traits of `count` bytes, one at a time; `last` is the
// byte before. A byte below 0x80 has to do with them only where a sequence
// waits for its continuations, or a Latin sign for the byte behind it.
void NoteUtf8Of(TextTraits& traits, const std::uint8_t* bytes,
                std::size_t count, std::uint8_t last) {
  for (std::size_t i = 0; i < count; ++i) {
    if (bytes[i] >= kLowestContinuation || traits.continuations_due > 0 ||
        traits.sign_due >= 0) {
      NoteUtf8(traits, bytes[i], last);
    }
    last = bytes[i];
  }
}

// The letters of Windows' ANSI code page (1252) that a player most likely
// types, Ä Ö Ü ß à â ä ç è é ê î ñ ô ö û ü, which code page 437 shows as
// signs: ─ ╓ ▄ ▀ α Γ Σ τ Φ Θ Ω ε ± ⌠ ÷ √ ⁿ. Beside an ASCII letter they are
// Notepad's letters; beside anything else they may be the game's own signs.
// E1, 1252's á, is code page 437's ß, and stays out.
constexpr std::string_view kAnsiLetters =
    "\xC4\xD6\xDC\xDF\xE0\xE2\xE4\xE7\xE8\xE9\xEA\xEE\xF1\xF4\xF6\xFB\xFC";

// Each byte's class: two bytes side by side whose classes make kAsciiLetter
// | kAnsiLetter are an ANSI letter beside an ASCII one.
constexpr std::uint8_t kAsciiLetter = 1;
constexpr std::uint8_t kAnsiLetter = 2;

constexpr std::array<std::uint8_t, 256> LetterClasses() {
  std::array<std::uint8_t, 256> classes{};
  for (int letter = 'A'; letter <= 'Z'; ++letter) {
    classes[letter] = kAsciiLetter;
    classes[letter - 'A' + 'a'] = kAsciiLetter;
  }
  for (const char letter : kAnsiLetters) {
    classes[static_cast<std::uint8_t>(letter)] = kAnsiLetter;
  }
  return classes;
}
constexpr std::array<std::uint8_t, 256> kLetterClasses = LetterClasses();

bool AnsiLetterBeside(std::uint8_t last, std::uint8_t byte) {
  return (kLetterClasses[last] | kLetterClasses[byte]) ==
         (kAsciiLetter | kAnsiLetter);
}

// Whether one of `count` bytes and the byte before it, which `bytes` must
// have, are an ANSI letter beside an ASCII one.
bool AnsiLetterIn(const std::uint8_t* bytes, std::size_t count) {
  for (const std::uint8_t* at = bytes; at < bytes + count; ++at) {
    if (AnsiLetterBeside(at[-1], at[0])) return true;
  }
  return false;
}

// The traits that a byte shows beside the one before it (a tab alone, too),
// gathered apart from the struct so that the compiler keeps them in
// registers while the bytes pass.
struct PairTraits {
  bool tab;
  bool two_blanks;
  bool cr_lf;
  bool bare_lf;
  bool bare_cr;
  bool ansi_letter;
};

// Notes them over `count` bytes one at a time; `last` is the byte before.
void NotePairs(PairTraits& seen, const std::uint8_t* bytes, std::size_t count,
               std::uint8_t last) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t byte = bytes[i];
    seen.tab = seen.tab || byte == '\t';
    seen.two_blanks = seen.two_blanks || (byte == ' ' && last == ' ');
    seen.cr_lf = seen.cr_lf || (byte == '\n' && last == '\r');
    seen.bare_lf = seen.bare_lf || (byte == '\n' && last != '\r');
    seen.bare_cr = seen.bare_cr || (byte != '\n' && last == '\r');
    seen.ansi_letter = seen.ansi_letter || AnsiLetterBeside(last, byte);
    last = byte;
  }
}

// Bytes taken 32 at a time, a vector unit's width, where the text is long:
// a sanitizer then checks each load once instead of each byte. A compare
// gives all ones in each byte where it holds.
using Bytes32 = std::uint8_t __attribute__((vector_size(32)));
using Mask32 = decltype(std::declval<Bytes32>() == std::declval<Bytes32>());

bool AnySet(const Mask32& mask) {
  std::uint64_t words[sizeof mask / sizeof(std::uint64_t)];
  std::memcpy(words, &mask, sizeof words);
  return (words[0] | words[1] | words[2] | words[3]) != 0;
}

// Tabs expanded leave runs of blanks. Where the file holds no tab, the
// army's are gone; where it still holds some, a run of blanks that the
// army, a text of tabs, never held is the trace of an editor that expanded
// a few, on a line the player added, say. A tab that became one blank
// leaves no trace.
bool TabsExpanded(const TextTraits& record, const TextTraits& edited) {
  return record.tab && edited.two_blanks && (!edited.tab || !record.two_blanks);
}

// What an editor did to the line ends, where the army ended its lines one
// way and the file ends one the other way; a record that mixes both is left
// to its author. A CR that no LF follows is an old Mac editor's line end, or
// a CR LF written through a text mode that adds a CR of its own.
// The change of line ends, and its kind: a lone CR or ends swapped.
struct LineEndWarning {
  FindingKind kind;
  std::string_view what;
};

std::optional<LineEndWarning> LineEndChange(const TextTraits& record,
                                            const TextTraits& edited) {
  if (!record.BareCr() && edited.BareCr()) {
    return LineEndWarning{
        FindingKind::kLoneCr,
        "ends lines with a CR that no LF follows, which its army did "
        "not: the game may not read its lines."};
  }
  if (record.cr_lf && !record.bare_lf && edited.bare_lf) {
    return LineEndWarning{
        FindingKind::kLineEnds,
        "ends lines with LF alone where its army ended them with CR LF: "
        "the game may not read its lines."};
  }
  if (record.bare_lf && !record.cr_lf && edited.cr_lf) {
    return LineEndWarning{
        FindingKind::kLineEnds,
        "ends lines with CR LF where its army ended them with LF alone: "
        "the game may not read its lines."};
  }
  return std::nullopt;
}

// A letter or sign typed in UTF-8 beside an ASCII letter, in bytes its
// army does not hold, among bytes that are no UTF-8, such as the army's
// own letters of code page 437: an editor that keeps bytes saved what a
// player typed or pasted in UTF-8.
bool Utf8TypedAmongOtherBytes(const TextTraits& record,
                              const TextTraits& edited) {
  return edited.Utf8Broken() &&
         (edited.latin_utf8_by_letter & ~record.latin_utf8).any();
}

void Warn(FindingKind kind, std::uint8_t army, const ByteString& name,
          std::string_view what) {
  const ByteString line = JoinText({"Warning: ", name, " ", what});
  ReportFinding({kind, line, army});
}

}  // namespace

NoArmy WhyNoArmy(const std::uint8_t* opening, std::size_t count) {
  if (OpensWith(opening, count, ArmyDataMark)) return {};
  if (OpensWith(opening, count, Utf8ByteOrderMark) &&
      OpensWith(opening + Utf8ByteOrderMark.size(),
                count - Utf8ByteOrderMark.size(), ArmyDataMark)) {
    return {FindingKind::kByteOrderMark,
            "an editor put a byte order mark in front of the text; save it "
            "again without one."};
  }
  if (OpensWith(opening, count, Utf16LittleEndianOpening) ||
      OpensWith(opening, count, Utf16BigEndianOpening)) {
    return {FindingKind::kUtf16,
            "an editor saved the text as UTF-16; save it again as plain "
            "text."};
  }
  return {FindingKind::kMark,
          "does not begin with [MERCA, as an army must, so savegame.x would "
          "not hold it as an army."};
}

void TextTraits::Note(const std::uint8_t* bytes, std::size_t count) {
  if (count == 0) return;
  PairTraits seen{tab, two_blanks, cr_lf, bare_lf, bare_cr, ansi_letter};
  // The first byte pairs with the last one of the piece before; from the
  // second on, each 32 bytes pair with the 32 that begin a byte earlier.
  NotePairs(seen, bytes, 1, previous);
  NoteUtf8Of(*this, bytes, 1, previous);
  std::size_t done = 1;
  Mask32 tabs = {};
  Mask32 blanks_twice = {};
  Mask32 cr_lfs = {};
  Mask32 bare_lfs = {};
  Mask32 bare_crs = {};
  for (; count - done >= sizeof(Bytes32); done += sizeof(Bytes32)) {
    Bytes32 now;
    Bytes32 before;
    std::memcpy(&now, bytes + done, sizeof now);
    std::memcpy(&before, bytes + done - 1, sizeof before);
    const Mask32 lf = now == '\n';
    const Mask32 cr_before = before == '\r';
    tabs |= now == '\t';
    blanks_twice |= (now == ' ') & (before == ' ');
    cr_lfs |= lf & cr_before;
    bare_lfs |= lf & ~cr_before;
    bare_crs |= cr_before & ~lf;
    // Most stretches hold no byte from 0x80 on, nor does the byte before
    // them: neither UTF-8 nor an ANSI letter can stand there, unless a
    // sequence waits for its continuations or a Latin sign for the byte
    // behind it.
    if (continuations_due == 0 && sign_due < 0 &&
        !AnySet((now | before) >= kLowestContinuation)) {
      continue;
    }
    NoteUtf8Of(*this, bytes + done, sizeof now, bytes[done - 1]);
    if (!seen.ansi_letter) {
      seen.ansi_letter = AnsiLetterIn(bytes + done, sizeof now);
    }
  }
  seen.tab = seen.tab || AnySet(tabs);
  seen.two_blanks = seen.two_blanks || AnySet(blanks_twice);
  seen.cr_lf = seen.cr_lf || AnySet(cr_lfs);
  seen.bare_lf = seen.bare_lf || AnySet(bare_lfs);
  seen.bare_cr = seen.bare_cr || AnySet(bare_crs);
  NotePairs(seen, bytes + done, count - done, bytes[done - 1]);
  NoteUtf8Of(*this, bytes + done, count - done, bytes[done - 1]);
  tab = seen.tab;
  two_blanks = seen.two_blanks;
  cr_lf = seen.cr_lf;
  bare_lf = seen.bare_lf;
  bare_cr = seen.bare_cr;
  ansi_letter = seen.ansi_letter;
  previous = bytes[count - 1];
}

void WarnOfEditorDamage(std::uint8_t army, const ByteString& name,
                        const TextTraits& record, const TextTraits& edited) {
  if (TabsExpanded(record, edited)) {
    Warn(FindingKind::kTabs, army, name,
         "has blanks where its army had tabs: an editor expanded them, and "
         "the game finds an army's fields by its tabs.");
  }
  if (const auto line_ends = LineEndChange(record, edited)) {
    Warn(line_ends->kind, army, name, line_ends->what);
  }
  if ((edited.Utf8() && !record.Utf8()) ||
      Utf8TypedAmongOtherBytes(record, edited)) {
    Warn(FindingKind::kUtf8, army, name,
         "holds letters saved as UTF-8, which its army did not: the game "
         "reads each as two to four other letters of its DOS code page.");
  }
  // In a text that is UTF-8 throughout, those bytes begin its sequences.
  if (edited.ansi_letter && !record.ansi_letter && !edited.Utf8()) {
    Warn(FindingKind::kAnsi, army, name,
         "holds letters saved in Windows' ANSI code page, which its army "
         "did not: the game shows each as another sign. Save it again in "
         "code page 437 (OEM, DOS), which Notepad cannot and Notepad++ or "
         "VS Code can.");
  }
}

}  // namespace vortrane
