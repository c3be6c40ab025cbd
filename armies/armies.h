// Army records: the savefile layout, the index of the army records found in
// the chosen savefile, and the work on them: the two modes, the check,
// the diff, the install and the restore of a backup.
#ifndef VORTRANE_ARMIES_ARMIES_H_
#define VORTRANE_ARMIES_ARMIES_H_

#include <bitset>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"

namespace vortrane {

// --- Savefile layout --------------------------------------------------------
// An army record: the tag, an army digit, the data length (16-bit little
// endian), two reserved bytes, then the data, which in a valid record begins
// with ArmyDataMark.

constexpr std::string_view ArmyTag = "RMY";
constexpr std::string_view ArmyDigits = "12345678";
constexpr std::string_view ArmyDataMark = "[MERCA";
constexpr int ArmyHeaderSize = 8;
constexpr int ArmyProbeSize = ArmyHeaderSize + 6;
constexpr int ArmyDigitOffset = 3;
constexpr int ArmyLengthOffset = 4;
// The first byte of the chunk behind the army records, always at an even
// offset; any other first byte of the tail is the pad byte before it.
constexpr std::uint8_t TailMarker = 'M';
constexpr std::uint8_t PadByte = 0x00;
constexpr int MissionNameOffset = 20;
constexpr int MissionNameSize = 32;
constexpr int MoneyOffset = 240;

// The most data bytes a record's 16-bit length field can hold.
constexpr std::int64_t MaxArmyLength = 65535;
// The tail begins behind this valid army; the armies after it are part of
// the tail.
constexpr int ArmiesBeforeTail = 4;
constexpr std::string_view SavePrefix = "savegame.";
constexpr std::string_view RebuiltSaveName = "savegame.x";
// Why a file written and read back, with bytes other than those written,
// replaces nothing.
constexpr std::string_view NotReadBackReason =
    "does not read back as it was written, so it replaces nothing; the disk "
    "may be failing.";

// --- Inputs, set by the program driver -------------------------------------

extern ByteString SaveName;
// The first character of the save number and "-": the army files of save 3
// are army3-1.txt, army3-2.txt, ...
extern ByteString ArmyFilePrefix;
// One block of WorkBufferSize bytes, lent to the modes.
constexpr std::size_t WorkBufferSize = 64513;
extern std::uint8_t* WorkBuffer;

// --- Army index ------------------------------------------------------------

struct ArmyEntry {
  std::uint8_t Number;   // 0: no valid record here; else 1, 2, ... in order
  std::int64_t Offset;   // file offset of the tag
  std::uint16_t Length;  // data length of a valid record, else 0
};

constexpr int ArmyTableSize = 30;
extern ArmyEntry ArmyTable[ArmyTableSize];
extern std::uint8_t EntryCount;
extern std::uint8_t ArmyCount;
extern std::int64_t TailStart;   // just behind the fourth valid record
extern std::int64_t TailLength;  // the savefile's size minus TailStart
// The tags the scan found beyond the table's capacity.
extern std::uint32_t TagsPassedOver;

// The ArmyProbeSize bytes at a tag pass the validity test: an army digit,
// then ArmyDataMark behind the header. The tag itself is not looked at.
bool IsArmyRecord(const std::uint8_t* probe);
// Empties the index: every entry zero, nothing counted, no tail.
void ClearArmyIndex();
// The scanner's match hook: enters the tag just found. Tags beyond the
// table's capacity are passed over.
void RecordMatch();
// Tests each entered tag, numbers the valid records and fixes the tail.
// Warns, on one line, of tags passed over: their armies are not extracted.
void ClassifyEntries();
// The same for the open file `file`, which stays open; it warns of nothing.
void ClassifyEntriesOf(FileHandle file);
// "army" + ArmyFilePrefix + number + ".txt".
ByteString ArmyFileName(std::uint8_t number);
// The name the army file of `number` is read and replaced by, and named by
// in what the run says of it: ArmyFileName's, or where no file has that
// name, the one in other letter case that stands in for it; looked up
// once per run.
ByteString ArmyFileOnDisk(std::uint8_t number);

// --- What the bytes at a tag say --------------------------------------------

// Why a tag is, or is not, a valid army record, in the order the validity
// test asks.
enum class TagVerdict { kArmy, kShortOfProbe, kBadDigit, kNoDataMark };
// The validity test on the `got` bytes read at a tag, ArmyProbeSize of
// them where the file holds that many.
TagVerdict JudgeTag(const std::uint8_t* probe, std::size_t got);

struct TagFacts {
  std::int64_t offset;
  TagVerdict verdict;
  std::uint8_t number;   // the army number of a valid record, else 0
  int digit;             // the army digit byte; -1 where the file ends sooner
  int length_field;      // header bytes 4 and 5; -1 where the file ends sooner
  std::int64_t present;  // data bytes behind the header, up to length_field
};
// The facts of the tag at table position `position` in the open savefile,
// whose size is `save_size`. REQUIRES: ClassifyEntries has run.
TagFacts DescribeTag(FileHandle save, std::int64_t save_size, int position);

// --- What stands behind a record ---------------------------------------------
// Where a record ends, a savefile holds the end of the file, the chunk that
// begins with TailMarker, another army record, or a byte that is none of
// them: the pad byte, which brings what follows it to an even offset.

enum class Follower { kEnd, kMarker, kRecord, kOther };

struct WhatStands {
  // The first byte is a pad byte: neither TailMarker nor the start of a
  // valid record.
  bool pad = false;
  std::uint8_t first_byte = 0;  // where the file holds one
  // What stands at the offset, or behind the pad byte where there is one;
  // kOther only there.
  Follower next = Follower::kEnd;
};

// The bytes from the offset on that tell what stands there.
constexpr std::size_t WhatStandsProbeSize = ArmyProbeSize + 1;
// What the `count` bytes at an offset say, WhatStandsProbeSize of them
// unless the file ends sooner. A record is told by its own bytes, not by
// the index, which may have passed over its tag.
WhatStands JudgeWhatStands(const std::uint8_t* bytes, std::size_t count);
// The same at `at` in the open savefile of `save_size` bytes; past its end
// stands the end.
WhatStands WhatStandsAt(FileHandle save, std::int64_t save_size,
                        std::int64_t at);

// --- The layout a build relies on --------------------------------------------
// A build writes armies 1 to 4 from their army files, each of armies 2 to 4
// behind one pad byte where the army before it ends at an odd offset, and
// then the tail, whose first byte it keeps or drops by its parity. In the
// tail it writes each army whose file differs from it in its place, with a
// pad byte behind it where it ends at an odd offset. What else stood in the
// savefile between the first army and the tail, or around such an army, it
// would change.

// The armies, by number, whose army files hold other bytes than the
// savefile holds for them.
using ArmySet = std::bitset<ArmyTableSize + 1>;

struct LayoutFault {
  std::int64_t offset;  // just behind the army before the place, or TailStart
  ByteString what;      // what a build would do there, in the player's words
  // Refused even by a build that takes a savefile off the layout: an edited
  // army inside another's data, or holding one.
  bool beyond_force = false;
};
// The places where the open savefile leaves that layout, in file order:
// the first up to the tail, then those around the armies of `edited` from
// the fifth on. REQUIRES: ClassifyEntries has run.
std::vector<LayoutFault> FindLayoutFaults(FileHandle save,
                                          const ArmySet& edited);
// The first of them, if any.
std::optional<LayoutFault> FindLayoutFault(FileHandle save,
                                           const ArmySet& edited);
// The armies from the fifth on whose army files differ from them, for a
// map that reads no more than it must: a file that cannot be opened or
// read counts as not edited, and ends nothing.
ArmySet EditedLaterArmies(FileHandle save);

// --- The work on the armies --------------------------------------------------

// Writes the data of every valid record to its army file, and notes where
// each came from; a savefile without a valid record ends the run.
void ExtractArmies();
// The same for the one army `number`, and its line of the origin note.
void ExtractArmyFile(std::uint8_t number);
// What a build makes of a savefile that leaves the layout it relies on:
// refuses, or warns and builds by its rules all the same.
enum class OffLayout { kRefuse, kWarn };
// Writes "savegame.x" from the savefile's head, the army files of the first
// four armies and the savefile's tail, in which each army whose file
// differs from it is written from that file in its place, then notes where
// the army files came from; a failure of the note says `note_clause` of
// what stands.
// Returns the state of the savegame.x it put in place.
FileState BuildSave(OffLayout off_layout,
                    std::string_view note_clause = "savegame.x is written");
// Keeps as kept copies the files that a run ended early had set aside
// while it replaced them, so that nothing of them is lost; for a run that
// writes files, before its first.
void KeepAbandonedFiles();
// All that a build checks and warns of, on a scratch "savegame.x" that is
// removed again: every file stays as it was.
void CheckBuild();
// Writes a unified diff of each army's data against its army file where
// the two differ, with the build's warnings of the army files; an army
// file from the fifth on may be missing. Returns whether any army file
// differs. Writes no file.
bool DiffArmies();
// Builds "savegame.x" as BuildSave does; then, where the build warned of
// nothing or `forced` is set, keeps the savefile as a backup beside it and
// puts "savegame.x" in its place. With `forced` the build also takes a
// savefile off the layout, as OffLayout::kWarn.
void InstallSave(bool forced);
// Opens army file `army` in the player's editor, writing it first where
// there is none, and puts the text in its place only once it passes the
// checks a build makes of an army file; then warns as a build would. A text
// that cannot go in is kept beside the army file, and the run ends with
// exit code 1. REQUIRES: `army` from 1 to ArmyCount.
void EditArmy(std::uint8_t army);

// --- Backups -----------------------------------------------------------------
// Install keeps the savefile as SaveName.bak, backup 1, then SaveName.2.bak,
// SaveName.3.bak, ..., backups 2, 3, ...: kept copies, in any letter case.

// A kept copy's number, a backup's too, has at most so many digits, so
// that it fits an int.
constexpr std::size_t kMostKeptDigits = 9;

struct Backup {
  int number = 0;
  ByteString name;
  // Only a regular file itself, not a link, is read or put back; the rest
  // holds for such a one alone.
  bool regular = false;
  std::int64_t size = 0;
  CalendarTime written;
  // Whether it holds the bytes the savefile holds now; never without one.
  bool holds_save = false;
};
// Every entry under a backup's name of SaveName, in the order of their
// numbers, the savefile compared with each where it is there.
std::vector<Backup> FindBackups();
// Puts a copy of backup `number` in the place of the savefile, with the
// backup's permissions and time of last writing, as InstallSave puts a new
// save there: the savefile, where there is one, is kept as a backup first,
// unless a backup holds its bytes already, and is left as it is where
// backup `number` holds them. Returns false, having done nothing, where
// there is no backup of that number; an entry of that number that is no
// regular file, or two of them, end the run.
bool RestoreBackup(int number);

}  // namespace vortrane

#endif  // VORTRANE_ARMIES_ARMIES_H_
