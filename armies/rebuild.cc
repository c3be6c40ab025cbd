// Build mode: "savegame.x" from the savefile's head, the first four armies
// from their army files under their own headers with fresh lengths, and the
// savefile's tail. Built from the army files as extracted, it is the
// savefile byte for byte; a savefile where that cannot hold is refused.
//
// The tail begins behind the fourth army, so the armies after it stand in
// the tail as they are; their army files are not used, or those records
// would be written twice.
//
// Nothing is written where an army file would not make an army record;
// what an editor seems to have done to an army file is warned of; and the
// written file is read back before it replaces anything. How an army and
// its army file are read and warned of stands here for the diff as well.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "armies/build.h"

namespace vortrane {
namespace {

// The output and what the read-back needs to know of it.
// The bytes before the tail whose army tags the tail's bytes can complete:
// a tag that begins there has its probe reach into the tail.
constexpr std::size_t kJunctionSize = ArmyProbeSize - 1;

struct RebuiltSave {
  FileHandle file;
  WrittenPlan written;
  ArmyPlace armies[ArmiesBeforeTail];
  // Of each rebuilt army as the savefile holds it: its text as taken in,
  // its header, whose army digit and reserved bytes the rebuilt one keeps,
  // and the pad byte before it.
  TakenText records[ArmiesBeforeTail];
  std::uint8_t headers[ArmiesBeforeTail][ArmyHeaderSize] = {};
  std::uint8_t pads[ArmiesBeforeTail] = {};
  // Read before the build; it notes each army file used for this savefile.
  OriginNote origin;
  // The last bytes written, as many as kJunctionSize.
  std::uint8_t last[kJunctionSize] = {};
  std::size_t last_count = 0;
  // Where the rest of the save begins for the build: behind the fourth
  // army, or behind the rest of its mark where that reads on.
  std::int64_t tail_start = 0;
};

void Write(RebuiltSave& out, const std::uint8_t* from, std::size_t count) {
  WriteBlock(out.file, from, count);
  const std::size_t kept = std::min(count, kJunctionSize);
  const std::size_t moved = std::min(out.last_count, kJunctionSize - kept);
  std::memmove(out.last, out.last + out.last_count - moved, moved);
  std::memcpy(out.last + moved, from + count - kept, kept);
  out.last_count = moved + kept;
}

bool IsRebuilt(const ArmyEntry& entry) {
  return entry.Number != 0 && entry.Number <= ArmiesBeforeTail;
}

void Emit(RebuiltSave& out, const std::uint8_t* from, std::size_t count) {
  out.written.AddBytes(from, count);
  Write(out, from, count);
}

// Copies `count` bytes of the file `name`, open as `from` at `offset`, to
// the output; the system may copy them without the work buffer.
void CopyStretch(RebuiltSave& out, FileHandle from, const ByteString& name,
                 std::int64_t offset, std::int64_t count) {
  out.written.AddStretch(name, offset, count);
  CopyFileBytes(from, out.file, count, WorkBuffer, WorkBufferSize);
}

// The save number, as the commands that a line names take it.
ByteString SaveNumber() { return SaveName.substr(SavePrefix.size()); }

[[noreturn]] void RefuseBuild(std::string_view reason) {
  WriteWarningLine(JoinText({"Cannot build ", RebuiltSaveName, ": ", reason}));
  EndProgram(1);
}

// Whether an army file of `size` bytes without the mark, all of which
// `opening` holds, holds its army's data as the savefile holds it. Only an
// army shorter than the mark lacks it, and its data is then the mark cut
// at its length, as the validity test read it.
bool HoldsItsShortArmy(const ArmyEntry& entry, const std::uint8_t* opening,
                       std::int64_t size) {
  return size == entry.Length &&
         size < static_cast<std::int64_t>(ArmyDataMark.size()) &&
         std::memcmp(opening, ArmyDataMark.data(),
                     static_cast<std::size_t>(size)) == 0;
}

// An army file must fit a record and begin as a valid one does, unless it
// holds its army as extracted, which is valid through the mark behind it.
void CheckArmyFile(const ArmyEntry& entry) {
  const ByteString name = ArmyFileOnDisk(entry.Number);
  FileHandle army = OpenInput(name);
  const std::int64_t size = ArmyFileSize(army, name);
  std::uint8_t opening[ArmyFileOpeningSize];
  const auto count = static_cast<std::size_t>(
      std::min<std::int64_t>(size, ArmyFileOpeningSize));
  ReadExactly(army, opening, count);
  CloseFile(army);
  const std::string_view why = WhyNoArmy(opening, count);
  if (!why.empty() && !HoldsItsShortArmy(entry, opening, size)) {
    FailOnFile(name, why);
  }
}

// Where a refusal of the savefile itself ends: the map shows the place.
ByteString SeeTheMap() {
  return JoinText({"; see 'vortrane show ", SaveNumber(), "'."});
}

// Too few armies, or a fourth army that reaches past the end of the file,
// leave a build no tail to copy; empty where neither.
ByteString WhyNoTail() {
  if (ArmyCount < ArmiesBeforeTail) {
    return JoinText({SaveName, " holds ", std::to_string(ArmyCount),
                     " valid armies, and the rest of the save begins behind "
                     "the fourth"});
  }
  if (TailLength < 0) {
    return JoinText(
        {"the fourth army of ", SaveName, " reaches past the end of the file"});
  }
  return {};
}

// The first place where the open savefile leaves the layout, and what a
// build would do there; empty where it keeps it.
ByteString WhereOffLayout(FileHandle save) {
  const std::optional<LayoutFault> fault = FindLayoutFault(save);
  if (!fault) return {};
  return JoinText(
      {SaveName, " at ", std::to_string(fault->offset), ": ", fault->what});
}

// A savefile off the layout would come back changed from a build even with
// every army file as extracted; the player is told where, and by default
// nothing is written.
void CheckLayout(FileHandle save, OffLayout off_layout) {
  const ByteString where = WhereOffLayout(save);
  if (where.empty()) return;
  const ByteString line = JoinText({where, SeeTheMap()});
  if (off_layout == OffLayout::kRefuse) RefuseBuild(line);
  WriteWarningLine(JoinText({"Warning: ", line}));
}

// A save none of whose army files stands has most likely not been
// extracted yet.
bool NoArmyFileStands() {
  for (std::uint8_t number = 1; number <= ArmyCount; ++number) {
    if (StateOfName(ArmyFileOnDisk(number)).present) return false;
  }
  return true;
}

// Everything that could make the build fail half-way is checked before any
// file is written. Where no army file stands, the line of the first that
// cannot be opened says what comes first.
void CheckBuildInputs() {
  const ByteString no_tail = WhyNoTail();
  if (!no_tail.empty()) RefuseBuild(JoinText({no_tail, "."}));
  const ByteString clause(FileFailureClause());
  if (NoArmyFileStands()) {
    const ByteString first =
        JoinText({"run 'vortrane extract ", SaveNumber(), "' first"});
    SayOnFileFailure(clause.empty() ? first : JoinText({clause, "; ", first}));
  }
  for (int position = 0; position < EntryCount; ++position) {
    if (IsRebuilt(ArmyTable[position])) CheckArmyFile(ArmyTable[position]);
  }
  SayOnFileFailure(clause);
}

// Copies the head, and takes what the armies are rebuilt from while the
// savefile is open for it.
void WriteHead(RebuiltSave& out, FileHandle save) {
  const auto first =
      std::find_if(ArmyTable, ArmyTable + EntryCount,
                   [](const ArmyEntry& e) { return e.Number == 1; });
  SetPosition(save, 0);
  CopyStretch(out, save, SaveName, 0, first->Offset);
  const ArmyEntry* before = nullptr;
  for (int position = 0; position < EntryCount; ++position) {
    const ArmyEntry& entry = ArmyTable[position];
    if (!IsRebuilt(entry)) continue;
    const int army = entry.Number - 1;
    TakeArmyAsItStands(save, entry, out.records[army], {});
    SetPosition(save, entry.Offset);
    ReadExactly(save, out.headers[army], ArmyHeaderSize);
    out.pads[army] =
        before != nullptr ? SavedPadByteBefore(save, *before, entry) : PadByte;
    before = &entry;
  }
}

// The bytes of the mark behind an army shorter than its mark, which the
// validity test read there, follow the army file as extracted, so that
// the record stays valid and the save comes back as it stands; an edited
// file, which CheckArmyFile passed only with a mark of its own, leaves
// them out with the other bytes that belong to no army.
void WriteRestOfMark(RebuiltSave& out, const ArmyEntry& entry,
                     std::int64_t size) {
  // A file shorter than the mark passed only as its army.
  const bool as_extracted = size == entry.Length;
  if (as_extracted) {
    Emit(out,
         reinterpret_cast<const std::uint8_t*>(ArmyDataMark.data()) +
             entry.Length,
         ArmyDataMark.size() - entry.Length);
  }
  if (entry.Number == ArmiesBeforeTail) out.tail_start = MarkEnd(entry);
}

void WriteArmy(RebuiltSave& out, const ArmyEntry& entry) {
  const std::string number = std::to_string(entry.Number);
  const ByteString name = ArmyFileOnDisk(entry.Number);
  WriteLine(JoinText({"Reading  ARMY", ArmyFilePrefix, number}));
  FileHandle army = OpenInput(name);
  const std::int64_t size = ArmyFileSize(army, name);
  const int army_index = entry.Number - 1;
  // Every record after the first starts at an even offset.
  if (OutputPosition(out.file) % 2 != 0 && entry.Number > 1) {
    Emit(out, &out.pads[army_index], 1);
  }
  out.armies[army_index] = {OutputPosition(out.file), size};
  // Only the length is new: the army digit and the reserved bytes are the
  // record's own, so that an army file as extracted gives its record back.
  std::uint8_t* header = out.headers[army_index];
  header[ArmyLengthOffset] = static_cast<std::uint8_t>(size & 0xFF);
  header[ArmyLengthOffset + 1] = static_cast<std::uint8_t>(size >> 8);
  Emit(out, header, ArmyHeaderSize);
  out.written.AddStretch(name, 0, size);
  TakenText edited;
  TakeText(army, size, edited,
           [&out](const std::uint8_t* piece, std::size_t count) {
             Write(out, piece, count);
           });
  CloseFile(army);
  if (MarkReadsOn(entry)) WriteRestOfMark(out, entry, size);
  const TakenText& record = out.records[army_index];
  if (!WarnOfArmyFile(out.origin, entry.Number, name, record, edited)) {
    out.origin.Put({entry.Number, SaveName, record.sum.checksum.value,
                    edited.sum.checksum.value});
  }
  if (entry.Number == ArmiesBeforeTail && ArmyCount > ArmiesBeforeTail) {
    WriteLine(JoinText({"The army files from ", ArmyFileName(entry.Number + 1),
                        " on are not used: those armies stand in the part of "
                        "the save that is copied as it is."}));
    WarnOfUnusedEdits();
  }
}

// True where an army from the fifth on begins before the tail, inside the
// fourth army, and reaches past the fourth army's end.
bool TailBeginsInsideAnArmy() {
  return std::any_of(
      ArmyTable, ArmyTable + EntryCount, [](const ArmyEntry& entry) {
        return entry.Number > ArmiesBeforeTail && entry.Offset < TailStart &&
               entry.Offset + ArmyHeaderSize + entry.Length > TailStart;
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
// to drop: like the marker, the record must start at an even offset. The
// record is told by its own bytes, not by the index, which may have passed
// over its tag. And a tail that begins inside an army record, one that
// stands in the fourth's data and reaches past its end, holds no pad byte
// either: its bytes follow the fourth army's as they stand, or that army
// would lose or gain one. Behind a fourth army whose mark reads on, the
// tail begins behind the mark.
void WriteTail(RebuiltSave& out) {
  const std::int64_t length = TailStart + TailLength - out.tail_start;
  if (length == 0) return;
  FileHandle save = OpenInput(SaveName);
  SetPosition(save, out.tail_start);
  const auto probed =
      static_cast<std::size_t>(std::min<std::int64_t>(length, ArmyProbeSize));
  std::uint8_t* probe = WorkBuffer;
  ReadExactly(save, probe, probed);
  const bool begins_with_army =
      probed == ArmyProbeSize &&
      std::equal(ArmyTag.begin(), ArmyTag.end(), probe) && IsArmyRecord(probe);
  const bool has_no_pad = probe[0] == TailMarker || begins_with_army;
  const bool odd = OutputPosition(out.file) % 2 != 0;
  const bool pad = odd && has_no_pad;
  const bool drop = !odd && !has_no_pad;
  const bool as_it_stands =
      TailBeginsInsideAnArmy() ||
      ((pad || drop) && !PadChangeKeepsTags(out, probe, probed, pad));
  if (pad && !as_it_stands) Emit(out, &PadByte, 1);
  // The probe's bytes, all or all but the first, are the tail's own.
  const std::size_t dropped = drop && !as_it_stands ? 1 : 0;
  out.written.AddStretch(SaveName,
                         out.tail_start + static_cast<std::int64_t>(dropped),
                         static_cast<std::int64_t>(probed - dropped));
  WriteBlock(out.file, probe + dropped, probed - dropped);
  CopyStretch(out, save, SaveName, out.tail_start + probed,
              length - static_cast<std::int64_t>(probed));
  CloseFile(save);
}

// The build up to its finished output, which it hands to `finish`; returns
// the origin note as the build leaves it.
OriginNote Build(const std::function<void(FileHandle)>& finish,
                 OffLayout off_layout) {
  CheckBuildInputs();
  FileHandle save = OpenInput(SaveName);
  CheckLayout(save, off_layout);
  RebuiltSave out{};
  out.tail_start = TailStart;
  out.file = CreateOutput(ByteString(RebuiltSaveName));
  out.origin = OriginNote::Read();
  WriteHead(out, save);
  CloseFile(save);
  for (int position = 0; position < EntryCount; ++position) {
    if (IsRebuilt(ArmyTable[position])) WriteArmy(out, ArmyTable[position]);
  }
  WriteTail(out);
  // The disk takes the bytes while they are read back.
  StartFlush(out.file);
  ReadBack(out.file, out.written, out.armies);
  finish(out.file);
  return out.origin;
}

}  // namespace

void TakeText(FileHandle file, std::int64_t count, TakenText& text,
              const TextPieces& take) {
  text.sum.size = count;
  while (count > 0) {
    const auto chunk =
        static_cast<std::size_t>(std::min<std::int64_t>(count, WorkBufferSize));
    ReadExactly(file, WorkBuffer, chunk);
    text.traits.Note(WorkBuffer, chunk);
    text.sum.checksum.Add(WorkBuffer, chunk);
    if (take) take(WorkBuffer, chunk);
    count -= static_cast<std::int64_t>(chunk);
  }
}

void TakeArmyAsItStands(FileHandle save, const ArmyEntry& entry,
                        TakenText& record, const TextPieces& take) {
  const std::int64_t data_start = entry.Offset + ArmyHeaderSize;
  SetPosition(save, data_start);
  TakeText(save,
           std::clamp<std::int64_t>(FileSize(save) - data_start, 0,
                                    entry.Length),
           record, take);
}

std::int64_t ArmyFileSize(FileHandle army, const ByteString& name) {
  const std::int64_t size = FileSize(army);
  if (size > MaxArmyLength) {
    FailOnFile(name, JoinText({"is ", std::to_string(size),
                               " bytes long; an army holds at most ",
                               std::to_string(MaxArmyLength), "."}));
  }
  return size;
}

bool WarnOfArmyFile(const OriginNote& note, std::uint8_t army,
                    const ByteString& name, const TakenText& record,
                    const TakenText& edited) {
  const bool warned = WarnOfOrigin(note, army, name, edited.sum, record.sum);
  WarnOfEditorDamage(name, record.traits, edited.traits);
  return warned;
}

// The origin note follows savegame.x, which is then in place already.
FileState BuildSave(OffLayout off_layout, std::string_view note_clause) {
  FileState built;
  Build([&built](FileHandle out) { built = CommitOutput(out); }, off_layout)
      .Write(note_clause);
  return built;
}

void CheckBuild() { Build(DiscardOutput, OffLayout::kRefuse); }

ByteString WhyBuildRefusesSave(FileHandle save) {
  ByteString why = WhyNoTail();
  if (why.empty()) why = WhereOffLayout(save);
  return why.empty() ? why : JoinText({why, SeeTheMap()});
}

}  // namespace vortrane
