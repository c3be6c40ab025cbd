// The tail of "savegame.x": the savefile from behind the fourth army to its
// end, its first byte kept or dropped by the parity it lands at, and in it
// each army from the fifth on whose file differs from it, written from that
// file in its place. Behind such an army a pad byte follows where it ends
// at an odd offset, so that what stood behind it keeps its even place.
// Every other byte is copied as it stands, so that the armies whose files
// hold them, or are missing, come back byte for byte with all around them.
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "armies/rebuilt_save.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/text.h"

namespace vortrane {
namespace {

// True where an army from the fifth on begins before the tail, inside the
// fourth army, and reaches past the fourth army's end.
bool TailBeginsInsideAnArmy() {
  return std::any_of(
      ArmyTable, ArmyTable + EntryCount, [](const ArmyEntry& entry) {
        return entry.Number > ArmiesBeforeTail && entry.Offset < TailStart &&
               DataEnd(entry) > TailStart;
      });
}

// The army tags that begin in `junction` before `at` and whose probes reach
// past it: where each stands and whether it passes the validity test.
std::uint32_t TagsAcross(const std::uint8_t* junction, std::size_t at,
                         std::size_t count) {
  std::uint32_t tags = 0;
  for (std::size_t p = 0; p < at; ++p) {
    const std::uint8_t* tag = junction + p;
    if (p + ArmyTag.size() > count ||
        !std::equal(ArmyTag.begin(), ArmyTag.end(), tag)) {
      continue;
    }
    const bool valid = p + ArmyProbeSize <= count && IsArmyRecord(tag);
    tags |= (valid ? 3u : 1u) << (2 * p);
  }
  return tags;
}

// Whether the pad byte put before the tail, or the first byte dropped from
// it, leaves the army tags across the tail's start as they stand: the
// bytes before the tail and the tail's first bytes may form a tag, or a
// valid record, that a byte more or less would make or unmake.
bool PadChangeKeepsTags(const RebuiltSave& out, const std::uint8_t* tail,
                        std::size_t count, bool pad) {
  std::uint8_t as_they_stand[2 * kJunctionSize + 1];
  std::uint8_t changed[2 * kJunctionSize + 1];
  const std::size_t before = out.last_count;
  const std::size_t taken = std::min(count, kJunctionSize + 1);
  std::memcpy(as_they_stand, out.last, before);
  std::memcpy(as_they_stand + before, tail, taken);
  std::memcpy(changed, out.last, before);
  std::size_t changed_count = before;
  if (pad) changed[changed_count++] = PadByte;
  const std::size_t from = pad ? 0 : 1;
  const std::size_t rest =
      std::min(taken - from, sizeof changed - changed_count);
  std::memcpy(changed + changed_count, tail + from, rest);
  changed_count += rest;
  return TagsAcross(as_they_stand, before, before + taken) ==
         TagsAcross(changed, before, changed_count);
}

// The tail's chunk that begins with TailMarker must start at an even offset;
// a tail that does not begin with it begins with the pad byte before it,
// which is kept or dropped to bring the marker there. A tail that begins
// with an army record, the fifth right behind the fourth, has no pad byte
// to drop: like the marker, the record must start at an even offset. And a
// tail that begins inside an army record, one that stands in the fourth's
// data and reaches past its end, holds no pad byte either: its bytes
// follow the fourth army's as they stand, or that army would lose or gain
// one. Behind a fourth army whose mark reads on, the tail begins behind
// the mark. Returns where the copy of the savefile goes on.
std::int64_t PlaceTailStart(RebuiltSave& out, FileHandle save,
                            std::int64_t save_size) {
  const std::int64_t length = save_size - out.tail_start;
  if (length == 0) return out.tail_start;
  const auto probed = static_cast<std::size_t>(std::min<std::int64_t>(
      length, static_cast<std::int64_t>(WhatStandsProbeSize)));
  std::uint8_t probe[WhatStandsProbeSize];
  SetPosition(save, out.tail_start);
  ReadExactly(save, probe, probed);
  const bool has_no_pad = !JudgeWhatStands(probe, probed).pad;
  const bool odd = OutputPosition(out.file) % 2 != 0;
  const bool pad = odd && has_no_pad;
  const bool drop = !odd && !has_no_pad;
  const bool as_it_stands =
      TailBeginsInsideAnArmy() ||
      ((pad || drop) && !PadChangeKeepsTags(out, probe, probed, pad));
  if (pad && !as_it_stands) Emit(out, &PadByte, 1);
  return out.tail_start + (drop && !as_it_stands ? 1 : 0);
}

void CopySave(RebuiltSave& out, FileHandle save, std::int64_t from,
              std::int64_t to) {
  if (to == from) return;
  SetPosition(save, from);
  CopyStretch(out, save, SaveName, from, to - from);
}

// What stood behind an edited army goes behind its new record by the pad
// rule: a byte that is neither "M" nor a record is its pad byte, kept where
// the new record ends at an odd offset and dropped where it ends even; one
// ending odd with none behind it and something after it gets a zero byte.
// Returns where the copy of the savefile goes on.
std::int64_t PlaceWhatFollows(RebuiltSave& out, FileHandle save,
                              std::int64_t save_size, const ArmyEntry& entry) {
  const std::int64_t end = std::min(DataEnd(entry), save_size);
  const WhatStands what = WhatStandsAt(save, save_size, end);
  const bool follows = what.pad || what.next != Follower::kEnd;
  if (OutputPosition(out.file) % 2 != 0 && follows) {
    const std::uint8_t pad = what.pad ? what.first_byte : PadByte;
    Emit(out, &pad, 1);
  }
  return what.pad ? end + 1 : end;
}

// An army from the fifth on: its Reading line, then its army file as the
// checks found it. An edited one, which stands inside no other army's
// data, is written in its place, the savefile copied up to it first.
// Returns where the copy of the savefile goes on.
std::int64_t WriteLaterArmy(RebuiltSave& out, FileHandle save,
                            std::int64_t save_size, const ArmyEntry& entry,
                            std::int64_t from) {
  SayReading(entry);
  if (out.missing[entry.Number]) {
    const std::string number = std::to_string(entry.Number);
    SayInReport(JoinText({ArmyFileOnDisk(entry.Number), " is missing: army ",
                          number, " is copied as ", SaveName, " holds it."}));
    return from;
  }
  const OpenArmyFile army = OpenFileOf(entry);
  if (!out.edited[entry.Number]) {
    TakenText as_it_stands;
    TakeText(army.file, army.size, as_it_stands, {});
    CloseFile(army.file);
    NoteArmyFile(out, entry, army.name, as_it_stands);
    return from;
  }
  CopySave(out, save, from, entry.Offset);
  const TakenText edited = WriteRecordFrom(out, entry, army);
  from = PlaceWhatFollows(out, save, save_size, entry);
  NoteArmyFile(out, entry, army.name, edited);
  return from;
}

// Where the output holds the savefile's byte at `offset` as it copied it;
// -1 where it does not.
std::int64_t OutputOffsetOf(const WrittenPlan& plan, std::int64_t offset) {
  std::int64_t at = 0;
  for (const WrittenPiece& piece : plan.pieces) {
    if (piece.file == SaveName && offset >= piece.offset &&
        offset < piece.offset + piece.length) {
      return at + offset - piece.offset;
    }
    at += piece.length;
  }
  return -1;
}

// An army the output holds as it stands is where the copy put it; one
// that stood inside the data of an army written from its file is wherever
// that file's text has it.
void PlaceArmiesAsTheyStand(RebuiltSave& out) {
  for (int position = 0; position < EntryCount; ++position) {
    const ArmyEntry& entry = ArmyTable[position];
    if (entry.Number == 0 || out.from_file[entry.Number]) continue;
    ArmyPlace& place = out.armies[entry.Number - 1];
    const std::int64_t copied = OutputOffsetOf(out.written, entry.Offset);
    if (copied >= 0) {
      place = {copied, entry.Length};
      continue;
    }
    place = {0, std::numeric_limits<std::int64_t>::max(), true};
    for (int other = 0; other < EntryCount; ++other) {
      const ArmyEntry& outer = ArmyTable[other];
      if (outer.Number == 0 || !out.from_file[outer.Number] ||
          entry.Offset < outer.Offset + ArmyHeaderSize ||
          entry.Offset >= DataEnd(outer)) {
        continue;
      }
      const ArmyPlace& written = out.armies[outer.Number - 1];
      place = {written.offset + ArmyHeaderSize, written.length, true};
    }
  }
}

}  // namespace

void WriteTail(RebuiltSave& out) {
  FileHandle save = OpenInput(SaveName);
  const std::int64_t save_size = FileSize(save);
  std::int64_t from = PlaceTailStart(out, save, save_size);
  for (int position = 0; position < EntryCount; ++position) {
    const ArmyEntry& entry = ArmyTable[position];
    if (entry.Number <= ArmiesBeforeTail) continue;
    from = WriteLaterArmy(out, save, save_size, entry, from);
  }
  CopySave(out, save, from, save_size);
  CloseFile(save);
  PlaceArmiesAsTheyStand(out);
}

}  // namespace vortrane
