// What the files of build mode tell one another: the tests of an edited army
// file, and the read-back of "savegame.x" before it replaces anything. Not
// for use outside armies/.
#ifndef VORTRANE_ARMIES_BUILD_H_
#define VORTRANE_ARMIES_BUILD_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "armies/armies.h"

namespace vortrane {

// --- An edited army file -----------------------------------------------------

// The byte order mark that some editors put in front of a text they save.
constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";
// The opening bytes that WhyNoArmy needs to see.
constexpr std::size_t ArmyFileOpeningSize =
    Utf8ByteOrderMark.size() + ArmyDataMark.size();

// Why an army file that opens with these bytes (all of it, or its first
// ArmyFileOpeningSize bytes) would not become a valid army record; empty
// where it would.
std::string_view WhyNoArmy(const std::uint8_t* opening, std::size_t count);

// What an editor changes in a text without being asked, noted over the
// text's bytes given in pieces of any size.
struct TextTraits {
  bool tab = false;
  bool two_blanks = false;
  bool cr_lf = false;
  bool bare_lf = false;  // an LF without a CR before it
  bool utf8 = false;     // a well-formed UTF-8 sequence of two to four bytes

  // Carried from one piece to the next.
  std::uint8_t previous = 0;
  int continuations_due = 0;
  std::uint8_t next_lowest = 0;
  std::uint8_t next_highest = 0;

  void Note(const std::uint8_t* bytes, std::size_t count);
};

// Warns, a line each, of what an editor seems to have done to the army
// file `name`, whose army held a text of `record`'s traits.
void WarnOfEditorDamage(const ByteString& name, const TextTraits& record,
                        const TextTraits& edited);

// --- The read-back -----------------------------------------------------------

// A checksum of bytes given in pieces of any size: two sums of their 8-byte
// words, Fletcher's checksum widened to 64 bits, and their count. A changed
// byte changes the plain sum by less than 2^64 and never by 0, so it is
// always caught; the second sum, which counts each word once for every word
// from it to the end, also catches words moved or swapped.
struct Checksum {
  std::uint64_t sum = 0;
  std::uint64_t weighted = 0;
  std::uint64_t length = 0;
  std::uint8_t partial[8] = {};  // the bytes of a word not yet whole

  void Add(const std::uint8_t* bytes, std::size_t count);
  bool operator==(const Checksum&) const = default;
};

// Where the build wrote the record of an army: the offset of its tag and
// its data length.
struct ArmyPlace {
  std::int64_t offset;
  std::int64_t length;
  bool operator==(const ArmyPlace&) const = default;
};

// Reads the output back before it is committed. Ends the run where it does
// not hold the bytes of `written`; warns where the armies it holds are not
// the rebuilt ones at `places`, so that an extraction would number them
// differently. Leaves the army index as it found it.
void ReadBack(FileHandle output, const Checksum& written,
              const ArmyPlace (&places)[ArmiesBeforeTail]);

}  // namespace vortrane

#endif  // VORTRANE_ARMIES_BUILD_H_
