// What an editor may have done to an army file between an extraction and a
// build: an opening that no longer makes an army record, and the tabs, line
// ends and letters that editors change on their own. The army's record in
// the savefile shows what the text held before.
#include <cstring>

#include "armies/build.h"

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

void NoteUtf8(TextTraits& traits, std::uint8_t byte) {
  if (traits.continuations_due > 0) {
    if (byte >= traits.next_lowest && byte <= traits.next_highest) {
      traits.next_lowest = kLowestContinuation;
      traits.next_highest = kHighestContinuation;
      if (--traits.continuations_due == 0) traits.utf8 = true;
      return;
    }
    // Not a continuation: the byte may begin a sequence of its own.
    traits.continuations_due = 0;
  }
  traits.next_lowest = kLowestContinuation;
  traits.next_highest = kHighestContinuation;
  if (byte >= 0xC2 && byte <= 0xDF) {
    traits.continuations_due = 1;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    traits.continuations_due = 2;
    if (byte == 0xE0) traits.next_lowest = 0xA0;
    if (byte == 0xED) traits.next_highest = 0x9F;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    traits.continuations_due = 3;
    if (byte == 0xF0) traits.next_lowest = 0x90;
    if (byte == 0xF4) traits.next_highest = 0x8F;
  }
}

// What an editor did to the line ends, where the army ended its lines one
// way and the file ends one the other way; a record that mixes both is left
// to its author.
std::string_view LineEndChange(const TextTraits& record,
                               const TextTraits& edited) {
  if (record.cr_lf && !record.bare_lf && edited.bare_lf) {
    return "ends lines with LF alone where its army ended them with CR LF: "
           "the game may not read its lines.";
  }
  if (record.bare_lf && !record.cr_lf && edited.cr_lf) {
    return "ends lines with CR LF where its army ended them with LF alone: "
           "the game may not read its lines.";
  }
  return {};
}

void Warn(const ByteString& name, std::string_view what) {
  WriteWarningLine(JoinText({"Warning: ", name, " ", what}));
}

}  // namespace

std::string_view WhyNoArmy(const std::uint8_t* opening, std::size_t count) {
  if (OpensWith(opening, count, ArmyDataMark)) return {};
  if (OpensWith(opening, count, Utf8ByteOrderMark) &&
      OpensWith(opening + Utf8ByteOrderMark.size(),
                count - Utf8ByteOrderMark.size(), ArmyDataMark)) {
    return "an editor put a byte order mark in front of the text; save it "
           "again without one.";
  }
  if (OpensWith(opening, count, Utf16LittleEndianOpening) ||
      OpensWith(opening, count, Utf16BigEndianOpening)) {
    return "an editor saved the text as UTF-16; save it again as plain "
           "text.";
  }
  return "does not begin with [MERCA, as an army must, so savegame.x would "
         "not hold it as an army.";
}

// The traits are gathered in locals, which the compiler keeps in registers
// while the bytes pass. A byte below 0x80 has to do with UTF-8 only where a
// sequence waits for its continuations.
void TextTraits::Note(const std::uint8_t* bytes, std::size_t count) {
  bool saw_tab = false;
  bool saw_two_blanks = false;
  bool saw_cr_lf = false;
  bool saw_bare_lf = false;
  std::uint8_t last = previous;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t byte = bytes[i];
    saw_tab |= byte == '\t';
    saw_two_blanks |= byte == ' ' && last == ' ';
    saw_cr_lf |= byte == '\n' && last == '\r';
    saw_bare_lf |= byte == '\n' && last != '\r';
    if ((byte >= kLowestContinuation || continuations_due > 0) && !utf8) {
      NoteUtf8(*this, byte);
    }
    last = byte;
  }
  tab = tab || saw_tab;
  two_blanks = two_blanks || saw_two_blanks;
  cr_lf = cr_lf || saw_cr_lf;
  bare_lf = bare_lf || saw_bare_lf;
  previous = last;
}

void WarnOfEditorDamage(const ByteString& name, const TextTraits& record,
                        const TextTraits& edited) {
  if (record.tab && !edited.tab && edited.two_blanks) {
    Warn(name,
         "has blanks where its army had tabs: an editor expanded them, and "
         "the game finds an army's fields by its tabs.");
  }
  const std::string_view line_ends = LineEndChange(record, edited);
  if (!line_ends.empty()) Warn(name, line_ends);
  if (edited.utf8 && !record.utf8) {
    Warn(name,
         "holds letters saved as UTF-8, which its army did not: the game "
         "reads each as two to four other letters of its DOS code page.");
  }
}

}  // namespace vortrane
