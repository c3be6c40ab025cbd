// The origin note beside the army files, "armyP-origin.txt": for each army
// file, the savefile that the last extraction took it from or the last
// build used it for, a checksum of that savefile's army then, and one of
// the text then built. A build compares them with the savefile as it
// stands, so that army files of another save, or of an older state of
// this one, are not built in without a word. Not for use outside armies/.
//
// The note is plain text with LF line ends: a first line that says what it
// is for, then a line per army file, in the order of the army numbers:
//
//   army3-2.txt savegame.3 0123456789abcdef fedcba9876543210
//
// the army file, the savefile, the army's checksum and the built text's
// checksum, "-" where nothing was built. It holds no time and no path, so
// every platform writes the same note. Lines it cannot read are dropped.
#ifndef VORTRANE_ARMIES_ORIGIN_H_
#define VORTRANE_ARMIES_ORIGIN_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "armies/armies.h"
#include "platform/files.h"
#include "platform/text.h"

namespace vortrane {

// 64-bit FNV-1a, taken over bytes given in pieces of any size.
struct Checksum {
  std::uint64_t value = 0xCBF29CE484222325;
  void Add(const std::uint8_t* bytes, std::size_t count);
};

struct OriginLine {
  std::uint8_t army = 0;  // the number of the army file
  ByteString savefile;
  std::uint64_t army_then = 0;
  std::optional<std::uint64_t> built_then;
};

// A text as far as the origin note tells texts apart.
struct TextSum {
  std::int64_t size = 0;
  Checksum checksum;
  bool operator==(const TextSum& other) const {
    return size == other.size && checksum.value == other.checksum.value;
  }
};

// "army" + ArmyFilePrefix + "origin.txt".
ByteString OriginNoteName();

class OriginNote;
// Warns, on one line, where the army file of `army`, `name`, whose text is
// `text`, differs from the army as the savefile holds it now (`army_now`) and its
// line in `note` says that it came from another savefile, or from this one
// before the savefile changed. Returns whether it warned; where it did not,
// the build may note the file as used for this savefile.
bool WarnOfOrigin(const OriginNote& note, std::uint8_t army,
                  const ByteString& name, const TextSum& text,
                  const TextSum& army_now);

class OriginNote {
 public:
  // The note of ArmyFilePrefix as it stands; empty where there is none or
  // it cannot be read. Never ends the run.
  static OriginNote Read();
  const OriginLine* Find(std::uint8_t army) const;
  // Puts the line in place of the army file's line.
  void Put(const OriginLine& line);
  // Replaces the note through an output read back before it is put in
  // place, where the note still stands as Read found it; a failure ends
  // the run with a line whose `clause` says what stands.
  void Write(std::string_view clause) const;

 private:
  std::vector<OriginLine> lines_;  // in the order of the army numbers
  FileState read_;                 // the note as Read found it
};

}  // namespace vortrane

#endif  // VORTRANE_ARMIES_ORIGIN_H_
