// What the files of build mode tell one another: how a build reads an army
// and its army file, the tests of an edited army file, and the read-back of
// "savegame.x" before it replaces anything. A check and a diff read and
// warn as a build does. Not for use outside armies/.
#ifndef VORTRANE_ARMIES_BUILD_H_
#define VORTRANE_ARMIES_BUILD_H_

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "armies/armies.h"
#include "armies/finding.h"
#include "armies/origin.h"
#include "platform/files.h"
#include "platform/text.h"

namespace vortrane {

// --- An edited army file -----------------------------------------------------

// The byte order mark that some editors put in front of a text they save.
constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";
// "[" in UTF-16 behind its byte order mark, little- and big-endian: the
// opening of an army file that an editor saved as "Unicode".
constexpr std::string_view Utf16LittleEndianOpening = {"\xFF\xFE[\0", 4};
constexpr std::string_view Utf16BigEndianOpening = {"\xFE\xFF\0[", 4};
// The opening bytes that WhyNoArmy needs to see.
constexpr std::size_t ArmyFileOpeningSize =
    Utf8ByteOrderMark.size() + ArmyDataMark.size();

// Why an army file would not become a valid army record, and its kind.
struct NoArmy {
  FindingKind kind = FindingKind::kMark;
  std::string_view why;  // empty where it would
};
// Why an army file that opens with these bytes (all of it, or its first
// ArmyFileOpeningSize bytes) would not become a valid army record.
NoArmy WhyNoArmy(const std::uint8_t* opening, std::size_t count);

// The letters and signs a player types in a Latin script, U+00A0 to
// U+017F, the dashes, quotes and ellipsis from U+2010 to U+2026, and the
// euro sign, numbered in that order.
constexpr std::size_t LatinSignCount = 0x180 - 0xA0 + 0x2027 - 0x2010 + 1;

// What an editor changes in a text without being asked, noted over the
// text's bytes given in pieces of any size.
struct TextTraits {
  bool tab = false;
  bool two_blanks = false;
  bool cr_lf = false;
  bool bare_lf = false;  // an LF without a CR before it
  bool bare_cr = false;  // a CR without an LF after it, the last byte aside
  // A letter of Windows' ANSI code page beside an ASCII letter.
  bool ansi_letter = false;
  // A well-formed UTF-8 sequence of two to four bytes; a byte from 0x80 on
  // outside one.
  bool utf8_sequence = false;
  bool utf8_broken = false;
  // The Latin signs the text holds as well-formed UTF-8, anywhere and
  // beside an ASCII letter; also where its UTF-8 is broken elsewhere.
  std::bitset<LatinSignCount> latin_utf8;
  std::bitset<LatinSignCount> latin_utf8_by_letter;

  // Carried from one piece to the next.
  std::uint8_t previous = 0;
  int continuations_due = 0;
  std::uint8_t next_lowest = 0;
  std::uint8_t next_highest = 0;
  // Of the sequence under way: its code point so far, and whether an ASCII
  // letter stands before it.
  std::uint32_t code_point = 0;
  bool letter_before = false;
  // A Latin sign just ended not behind a letter, for the next byte to tell
  // whether one follows it; -1 for none.
  int sign_due = -1;

  void Note(const std::uint8_t* bytes, std::size_t count);
  // Whether the text noted so far holds a CR that no LF follows.
  bool BareCr() const { return bare_cr || previous == '\r'; }
  // Whether the text noted so far is well-formed UTF-8 from end to end and
  // holds a sequence of two to four bytes: what an editor leaves that
  // saved it as UTF-8.
  bool Utf8() const {
    return utf8_sequence && !utf8_broken && continuations_due == 0;
  }
  // Whether the text noted so far holds a byte from 0x80 on outside a
  // well-formed sequence, or ends inside one.
  bool Utf8Broken() const { return utf8_broken || continuations_due > 0; }
};

// Warns, a line each, of what an editor seems to have done to the army
// file `name` of `army`, whose army held a text of `record`'s traits.
void WarnOfEditorDamage(std::uint8_t army, const ByteString& name,
                        const TextTraits& record, const TextTraits& edited);

// --- An army and its army file, as a build reads them
// --------------------------

// A text as a build takes it in: its traits and its sum.
struct TakenText {
  TextTraits traits;
  TextSum sum;
};
// Takes each piece of a text as it passes through the work buffer.
using TextPieces = std::function<void(const std::uint8_t*, std::size_t)>;

// Reads `count` bytes from the open file's position through the work
// buffer, noting them in `text` and handing each piece to `take`.
void TakeText(FileHandle file, std::int64_t count, TakenText& text,
              const TextPieces& take);
// The army's text as the open savefile holds it: as many bytes as its
// length gives and the file holds.
void TakeArmyAsItStands(FileHandle save, const ArmyEntry& entry,
                        TakenText& record, const TextPieces& take);
// The size of an open army file of army `number`, which must fit a
// record's length field.
std::int64_t ArmyFileSize(FileHandle army, std::uint8_t number,
                          const ByteString& name);
// Warns, a line each, of what a build warns of where it takes the army
// file of `army`, `name`, which holds `edited`, for the army's `record` in the
// savefile: where the file came from by `note`, and what an editor seems
// to have done to it. Returns whether it warned of where the file came
// from; where it did not, a build notes the file as used for this
// savefile.
bool WarnOfArmyFile(const OriginNote& note, std::uint8_t army,
                    const ByteString& name, const TakenText& record,
                    const TakenText& edited);

// The offset just behind the army's data.
std::int64_t DataEnd(const ArmyEntry& entry);
// The offset just behind the army's mark, which the validity test read
// whatever the army's length.
std::int64_t MarkEnd(const ArmyEntry& entry);
// Whether the army is shorter than its mark and the mark reads on past the
// place where what follows the army may begin, its pad byte's place
// included: those bytes of the mark belong to no army. A build copies them
// behind the army file as extracted, and leaves them out behind an edited
// one, which holds a mark of its own.
bool MarkReadsOn(const ArmyEntry& entry);

// The savefile's own pad byte between the armies `before` and `next`, where
// it holds one; else PadByte. A build writes it where it pads before `next`.
// Behind an army whose mark reads on, the pad byte follows the mark.
std::uint8_t SavedPadByteBefore(FileHandle save, const ArmyEntry& before,
                                const ArmyEntry& next);

// Whether the open army file holds other bytes than the army's data, as far
// as the open savefile holds it; a failure to read either ends the run.
bool ArmyFileDiffers(FileHandle save, const ArmyEntry& entry, FileHandle file);

// What a build from army files as extracted refuses the open savefile
// for: fewer than four valid armies, a fourth army that reaches past the
// end of the file, or the layout (armies shorter than their mark among its
// faults), with no army from the fifth on edited. The words of the build's
// line, ending with where the map shows the place; empty where a build
// takes the save.
ByteString WhyBuildRefusesSave(FileHandle save);

// --- The read-back -----------------------------------------------------------

// What the build writes to "savegame.x", in order, one piece after the
// other: bytes of its own (a pad byte, a header), or a stretch of a file
// (the savefile's head and tail, an army file's text). The read-back
// compares the written file with these as it reads it.
struct WrittenPiece {
  ByteString file;  // empty for bytes of the build's own
  std::int64_t offset = 0;
  std::int64_t length = 0;
  std::uint8_t bytes[ArmyHeaderSize] = {};  // where `file` is empty
};

struct WrittenPlan {
  std::vector<WrittenPiece> pieces;

  // `length` is at most ArmyHeaderSize.
  void AddBytes(const std::uint8_t* bytes, std::size_t length);
  // A stretch right behind the last one, in the same file, lengthens it.
  void AddStretch(const ByteString& file, std::int64_t offset,
                  std::int64_t length);
};

// Where the build wrote the record of an army: the offset of its tag and
// its data length. An army that stood inside the data of an army written
// from an edited file is wherever that text has it: `within` then says
// that the record begins somewhere in the `length` bytes from `offset`.
struct ArmyPlace {
  std::int64_t offset = 0;
  std::int64_t length = 0;
  bool within = false;
};

// Reads the output back before it is committed. Ends the run where it does
// not hold the bytes of `written`; warns where the armies it holds are not
// the rebuilt ones at `places`, one for each army of the savefile, so that
// an extraction would number them differently. Leaves the army index as it
// found it.
void ReadBack(FileHandle output, const WrittenPlan& written,
              const std::vector<ArmyPlace>& places);

}  // namespace vortrane

#endif  // VORTRANE_ARMIES_BUILD_H_
