// Build mode: "savegame.x" from the savefile's head, every army from its
// army file under its own header with a fresh length, and the savefile's
// tail. Built from the army files as extracted, it is the savefile byte for
// byte; a savefile where that cannot hold is refused.
//
// The tail begins behind the fourth army, so the armies after it stand in
// the tail: each is written there in its place where its file differs from
// it, and copied with the tail as it stands where the file holds it or is
// missing (tail_rebuild.cc).
//
// Nothing is written where an army file would not make an army record;
// what an editor seems to have done to an army file is warned of; and the
// written file is read back before it replaces anything. How an army and
// its army file are read and warned of stands here for the diff as well.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "armies/finding.h"
#include "armies/rebuilt_save.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"

namespace vortrane {
namespace {

bool IsRebuilt(const ArmyEntry& entry) {
  return entry.Number != 0 && entry.Number <= ArmiesBeforeTail;
}

// The save number, as the commands that a line names take it.
ByteString SaveNumber() { return SaveName.substr(SavePrefix.size()); }

// Returns only where findings are gathered.
void RefuseBuild(FindingKind kind, std::string_view reason,
                 std::int64_t offset = -1) {
  const ByteString line =
      JoinText({"Cannot build ", RebuiltSaveName, ": ", reason});
  Refuse({kind, line, 0, offset}, 1);
}

// Why an army file is refused, and its kind; an empty `why` where it is not.
struct Refusal {
  FindingKind kind = FindingKind::kTooLarge;
  ByteString why;
};

// An army file must fit a record's length field.
Refusal WhyTooLarge(std::int64_t size) {
  if (size <= MaxArmyLength) return {};
  return {FindingKind::kTooLarge,
          JoinText({"is ", std::to_string(size),
                    " bytes long; an army holds at most ",
                    std::to_string(MaxArmyLength), "."})};
}

// A check that gathers its findings goes on past an army file that cannot
// be opened, where the run would end over it.
// Its line is the one the run would have ended with.
Refusal WhyNotOpened(const ByteString& name) {
  if (!GatheringFindings()) return {};
  ByteString why = WhyInputWillNotOpen(name);
  if (why.empty()) return {};
  const FindingKind kind = StateOfName(name).present ? FindingKind::kUnreadable
                                                     : FindingKind::kMissing;
  return {kind, std::move(why)};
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

// Why the open army file, whose opening has been read into `opening`,
// would make no army record; an empty `why` where it would.
NoArmy WhyNoArmyIn(FileHandle army, std::int64_t size,
                   std::uint8_t (&opening)[ArmyFileOpeningSize]) {
  const auto count = static_cast<std::size_t>(
      std::min<std::int64_t>(size, ArmyFileOpeningSize));
  SetPosition(army, 0);
  ReadExactly(army, opening, count);
  return WhyNoArmy(opening, count);
}

// What the checks found: the armies from the fifth on whose files differ
// from them or are missing, and where findings are gathered, the army
// files refused and whether the save has a tail to copy.
struct CheckedInputs {
  ArmySet edited;
  ArmySet missing;
  ArmySet refused;
  bool tail = true;
};

void RefuseArmyFile(const Refusal& refusal, const ArmyEntry& entry,
                    const ByteString& name, CheckedInputs& inputs) {
  RefuseFileOrGoOn(refusal.kind, entry.Number, name, refusal.why);
  inputs.refused.set(entry.Number);
}

// An army file must fit a record and begin as a valid one does, unless it
// holds its army as extracted, which is valid through the mark behind it.
void CheckArmyFile(const ArmyEntry& entry, CheckedInputs& inputs) {
  const ByteString name = ArmyFileOnDisk(entry.Number);
  Refusal refusal = WhyNotOpened(name);
  if (refusal.why.empty()) {
    FileHandle army = OpenInput(name);
    const std::int64_t size = FileSize(army);
    refusal = WhyTooLarge(size);
    if (refusal.why.empty()) {
      std::uint8_t opening[ArmyFileOpeningSize];
      const NoArmy no_army = WhyNoArmyIn(army, size, opening);
      if (!HoldsItsShortArmy(entry, opening, size)) {
        refusal = {no_army.kind, ByteString(no_army.why)};
      }
    }
    CloseFile(army);
  }
  if (!refusal.why.empty()) RefuseArmyFile(refusal, entry, name, inputs);
}

// An army file from the fifth on may be missing, and its army is then
// copied as it stands; one that holds its army as extracted is taken as it
// stands. Only one that differs must fit a record and make one.
void CheckLaterArmyFile(FileHandle save, const ArmyEntry& entry,
                        CheckedInputs& inputs) {
  const ByteString name = ArmyFileOnDisk(entry.Number);
  FileHandle army;
  if (!OpenIfPresent(name, &army)) {
    inputs.missing.set(entry.Number);
    return;
  }
  const std::int64_t size = FileSize(army);
  Refusal refusal = WhyTooLarge(size);
  if (refusal.why.empty() && ArmyFileDiffers(save, entry, army)) {
    std::uint8_t opening[ArmyFileOpeningSize];
    const NoArmy no_army = WhyNoArmyIn(army, size, opening);
    refusal = {no_army.kind, ByteString(no_army.why)};
    if (no_army.why.empty()) inputs.edited.set(entry.Number);
  }
  CloseFile(army);
  if (!refusal.why.empty()) RefuseArmyFile(refusal, entry, name, inputs);
}

// Where a refusal of the savefile itself ends: the map shows the place.
ByteString SeeTheMap() {
  return JoinText({"; see 'vortrane show ", SaveNumber(), "'."});
}

// Why a build has no tail to copy, and its kind.
struct NoTail {
  FindingKind kind = FindingKind::kTooFewArmies;
  ByteString why;
};

// Too few armies, or a fourth army that reaches past the end of the file,
// leave a build no tail to copy; an empty `why` where neither.
NoTail WhyNoTail() {
  if (ArmyCount < ArmiesBeforeTail) {
    return {FindingKind::kTooFewArmies,
            JoinText({SaveName, " holds ", std::to_string(ArmyCount),
                      " valid armies, and the rest of the save begins behind "
                      "the fourth"})};
  }
  if (TailLength < 0) {
    return {FindingKind::kNegativeTail,
            JoinText({"the fourth army of ", SaveName,
                      " reaches past the end of the file"})};
  }
  return {};
}

// A place where the open savefile leaves the layout, and what a build
// would do there.
ByteString WhereOffLayout(const LayoutFault& fault) {
  return JoinText(
      {SaveName, " at ", std::to_string(fault.offset), ": ", fault.what});
}

// A savefile off the layout would come back changed from a build even with
// every army file as extracted; the player is told where, and by default
// nothing is written. An edited army that no rule can place is refused
// even where the build takes the rest of such a save.
void CheckLayout(FileHandle save, OffLayout off_layout, const ArmySet& edited) {
  const std::vector<LayoutFault> faults = FindLayoutFaults(save, edited);
  if (faults.empty()) return;
  const auto beyond =
      std::find_if(faults.begin(), faults.end(),
                   [](const LayoutFault& f) { return f.beyond_force; });
  const LayoutFault& fault =
      off_layout == OffLayout::kRefuse || beyond == faults.end()
          ? faults.front()
          : *beyond;
  const ByteString line = JoinText({WhereOffLayout(fault), SeeTheMap()});
  if (off_layout == OffLayout::kRefuse || fault.beyond_force) {
    RefuseBuild(FindingKind::kLayout, line, fault.offset);
    return;
  }
  const ByteString warning = JoinText({"Warning: ", line});
  ReportFinding({FindingKind::kLayout, warning, 0, fault.offset});
}

// A save none of whose army files stands has most likely not been
// extracted yet. The army files from the fifth on may be missing from a
// build, so one of them standing is enough to say otherwise.
bool NoArmyFileStands() {
  for (std::uint8_t number = 1; number <= ArmyCount; ++number) {
    if (StateOfName(ArmyFileOnDisk(number)).present) return false;
  }
  return true;
}

// Everything that could make the build fail half-way is checked before any
// file is written: the savefile, then each army file in turn. Where no
// army file stands, the line of the first that cannot be opened says what
// comes first.
CheckedInputs CheckBuildInputs() {
  CheckedInputs inputs;
  const NoTail no_tail = WhyNoTail();
  if (!no_tail.why.empty()) {
    RefuseBuild(no_tail.kind, JoinText({no_tail.why, "."}));
    inputs.tail = false;
  }
  const ByteString clause(FileFailureClause());
  if (NoArmyFileStands()) {
    const ByteString first =
        JoinText({"run 'vortrane extract ", SaveNumber(), "' first"});
    SayOnFileFailure(clause.empty() ? first : JoinText({clause, "; ", first}));
  }
  for (int position = 0; position < EntryCount; ++position) {
    if (IsRebuilt(ArmyTable[position])) {
      CheckArmyFile(ArmyTable[position], inputs);
    }
  }
  SayOnFileFailure(clause);
  if (ArmyCount <= ArmiesBeforeTail) return inputs;
  // The armies from the fifth on stand behind the first four in the index.
  FileHandle save = OpenInput(SaveName);
  for (int position = 0; position < EntryCount; ++position) {
    const ArmyEntry& entry = ArmyTable[position];
    if (entry.Number > ArmiesBeforeTail) {
      CheckLaterArmyFile(save, entry, inputs);
    }
  }
  CloseFile(save);
  return inputs;
}

// Where a check that gathers its findings has refused something, it still
// warns of every army file it can read as the build would have, in the
// build's order: the first four armies, then those from the fifth on.
void WarnOfReadableArmyFiles(FileHandle save, const CheckedInputs& inputs) {
  const OriginNote note = OriginNote::Read();
  for (const bool later : {false, true}) {
    for (int position = 0; position < EntryCount; ++position) {
      const ArmyEntry& entry = ArmyTable[position];
      if (entry.Number == 0 || IsRebuilt(entry) == later ||
          inputs.refused[entry.Number] || inputs.missing[entry.Number]) {
        continue;
      }
      TakenText record;
      TakeArmyAsItStands(save, entry, record, {});
      const OpenArmyFile army = OpenFileOf(entry);
      TakenText edited;
      TakeText(army.file, army.size, edited, {});
      CloseFile(army.file);
      WarnOfArmyFile(note, entry.Number, army.name, record, edited);
    }
  }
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
    if (entry.Number == 0) continue;
    const int army = entry.Number - 1;
    TakeArmyAsItStands(save, entry, out.records[army], {});
    SetPosition(save, entry.Offset);
    ReadExactly(save, out.headers[army], ArmyHeaderSize);
    if (!IsRebuilt(entry)) continue;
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
  SayReading(entry);
  const OpenArmyFile army = OpenFileOf(entry);
  // Every record after the first starts at an even offset.
  if (OutputPosition(out.file) % 2 != 0 && entry.Number > 1) {
    Emit(out, &out.pads[entry.Number - 1], 1);
  }
  const TakenText edited = WriteRecordFrom(out, entry, army);
  if (MarkReadsOn(entry)) WriteRestOfMark(out, entry, army.size);
  NoteArmyFile(out, entry, army.name, edited);
}

// The build up to its finished output, which it hands to `finish`; returns
// the origin note as the build leaves it.
OriginNote Build(const std::function<void(FileHandle)>& finish,
                 OffLayout off_layout) {
  const CheckedInputs later = CheckBuildInputs();
  FileHandle save = OpenInput(SaveName);
  // Without a tail the layout has no end to be checked against.
  if (later.tail) CheckLayout(save, off_layout, later.edited);
  if (RefusalExitCode() != 0) {
    WarnOfReadableArmyFiles(save, later);
    CloseFile(save);
    return OriginNote::Read();
  }
  RebuiltSave out{};
  out.tail_start = TailStart;
  out.edited = later.edited;
  out.missing = later.missing;
  out.armies.resize(ArmyCount);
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

void Write(RebuiltSave& out, const std::uint8_t* from, std::size_t count) {
  WriteBlock(out.file, from, count);
  const std::size_t kept = std::min(count, kJunctionSize);
  const std::size_t moved = std::min(out.last_count, kJunctionSize - kept);
  std::memmove(out.last, out.last + out.last_count - moved, moved);
  std::memcpy(out.last + moved, from + count - kept, kept);
  out.last_count = moved + kept;
}

void Emit(RebuiltSave& out, const std::uint8_t* from, std::size_t count) {
  out.written.AddBytes(from, count);
  Write(out, from, count);
}

void CopyStretch(RebuiltSave& out, FileHandle from, const ByteString& name,
                 std::int64_t offset, std::int64_t count) {
  out.written.AddStretch(name, offset, count);
  CopyFileBytes(from, out.file, count, WorkBuffer, WorkBufferSize);
}

void SayReading(const ArmyEntry& entry) {
  SayInReport(JoinText(
      {"Reading  ARMY", ArmyFilePrefix, std::to_string(entry.Number)}));
}

OpenArmyFile OpenFileOf(const ArmyEntry& entry) {
  OpenArmyFile army;
  army.name = ArmyFileOnDisk(entry.Number);
  army.file = OpenInput(army.name);
  army.size = ArmyFileSize(army.file, entry.Number, army.name);
  return army;
}

TakenText WriteRecordFrom(RebuiltSave& out, const ArmyEntry& entry,
                          const OpenArmyFile& army) {
  const int army_index = entry.Number - 1;
  out.armies[army_index] = {OutputPosition(out.file), army.size};
  out.from_file.set(entry.Number);
  // Only the length is new: the army digit and the reserved bytes are the
  // record's own, so that an army file as extracted gives its record back.
  std::uint8_t* header = out.headers[army_index];
  header[ArmyLengthOffset] = static_cast<std::uint8_t>(army.size & 0xFF);
  header[ArmyLengthOffset + 1] = static_cast<std::uint8_t>(army.size >> 8);
  Emit(out, header, ArmyHeaderSize);
  out.written.AddStretch(army.name, 0, army.size);
  TakenText edited;
  TakeText(army.file, army.size, edited,
           [&out](const std::uint8_t* piece, std::size_t count) {
             Write(out, piece, count);
           });
  CloseFile(army.file);
  return edited;
}

void NoteArmyFile(RebuiltSave& out, const ArmyEntry& entry,
                  const ByteString& name, const TakenText& edited) {
  const TakenText& record = out.records[entry.Number - 1];
  if (!WarnOfArmyFile(out.origin, entry.Number, name, record, edited)) {
    out.origin.Put({entry.Number, SaveName, record.sum.checksum.value,
                    edited.sum.checksum.value});
  }
}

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
  TakeText(
      save,
      std::clamp<std::int64_t>(FileSize(save) - data_start, 0, entry.Length),
      record, take);
}

std::int64_t ArmyFileSize(FileHandle army, std::uint8_t number,
                          const ByteString& name) {
  const std::int64_t size = FileSize(army);
  const Refusal refusal = WhyTooLarge(size);
  if (!refusal.why.empty()) {
    RefuseFile(refusal.kind, number, name, refusal.why);
  }
  return size;
}

bool WarnOfArmyFile(const OriginNote& note, std::uint8_t army,
                    const ByteString& name, const TakenText& record,
                    const TakenText& edited) {
  const bool warned = WarnOfOrigin(note, army, name, edited.sum, record.sum);
  WarnOfEditorDamage(army, name, record.traits, edited.traits);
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

// Army files just extracted hold their armies as the savefile does, so
// none is edited, and the layout is the one of a build from them.
ByteString WhyBuildRefusesSave(FileHandle save) {
  ByteString why = WhyNoTail().why;
  if (why.empty()) {
    const std::optional<LayoutFault> fault = FindLayoutFault(save, ArmySet{});
    if (fault) why = WhereOffLayout(*fault);
  }
  return why.empty() ? why : JoinText({why, SeeTheMap()});
}

}  // namespace vortrane
