// Build mode: "savegame.x" from the savefile's head, the first four armies
// under fresh headers from their army files, and the savefile's tail.
//
// The tail begins behind the fourth army, so the armies after it stand in
// the tail as they are; their army files are not used, or those records
// would be written twice.
#include <algorithm>
#include <string>

#include "armies/armies.h"

namespace vortrane {
namespace {

bool IsRebuilt(const ArmyEntry& entry) {
  return entry.Number != 0 && entry.Number <= ArmiesBeforeTail;
}

// Copies `count` bytes from the input's position to the output.
void CopyBytes(FileHandle from, FileHandle to, std::int64_t count) {
  CopyFileBytes(from, to, count, WorkBuffer, WorkBufferSize);
}

// The size of an open army file, which must fit a record's length field.
std::int64_t ArmyFileSize(FileHandle army, const ByteString& name) {
  const std::int64_t size = FileSize(army);
  if (size > MaxArmyLength) {
    FailOnFile(name, JoinText({"is ", std::to_string(size),
                               " bytes long; an army holds at most ",
                               std::to_string(MaxArmyLength), "."}));
  }
  return size;
}

[[noreturn]] void RefuseBuild(std::string_view reason) {
  WriteWarningLine(JoinText({"Cannot build ", RebuiltSaveName, ": ", reason}));
  EndProgram(1);
}

// Everything that could make the build fail half-way is checked before any
// file is written.
void CheckBuildInputs() {
  if (ArmyCount < ArmiesBeforeTail) {
    RefuseBuild(JoinText({SaveName, " holds ", std::to_string(ArmyCount),
                          " valid armies, and the rest of the save begins "
                          "behind the fourth."}));
  }
  if (TailLength < 0) {
    RefuseBuild(JoinText({"the fourth army of ", SaveName,
                          " reaches past the end of the file."}));
  }
  for (int position = 0; position < EntryCount; ++position) {
    if (!IsRebuilt(ArmyTable[position])) continue;
    const ByteString name = ArmyFileName(ArmyTable[position].Number);
    FileHandle army = OpenInput(name);
    ArmyFileSize(army, name);
    CloseFile(army);
  }
}

void WriteHead(FileHandle out) {
  const auto first =
      std::find_if(ArmyTable, ArmyTable + EntryCount,
                   [](const ArmyEntry& e) { return e.Number == 1; });
  FileHandle save = OpenInput(SaveName);
  CopyBytes(save, out, first->Offset);
  CloseFile(save);
}

void WriteArmy(FileHandle out, const ArmyEntry& entry) {
  const std::string number = std::to_string(entry.Number);
  const ByteString name = ArmyFileName(entry.Number);
  WriteLine(JoinText({"Reading  ARMY", ArmyFilePrefix, number}));
  if (entry.Number == ArmiesBeforeTail && ArmyCount > ArmiesBeforeTail) {
    WriteLine(JoinText({"The army files from ", ArmyFileName(entry.Number + 1),
                        " on are not used: those armies stand in the part of "
                        "the save that is copied as it is."}));
  }
  FileHandle army = OpenInput(name);
  const std::int64_t size = ArmyFileSize(army, name);
  // Every record after the first starts at an even offset.
  if (OutputPosition(out) % 2 != 0 && entry.Number > 1) {
    WriteBlock(out, &PadByte, 1);
  }
  const std::uint8_t header[ArmyHeaderSize] = {
      ArmyTag[0],
      ArmyTag[1],
      ArmyTag[2],
      static_cast<std::uint8_t>(number[0]),
      static_cast<std::uint8_t>(size & 0xFF),
      static_cast<std::uint8_t>(size >> 8),
      0,
      0};
  WriteBlock(out, header, sizeof header);
  CopyBytes(army, out, size);
  CloseFile(army);
}

// The tail's chunk that begins with TailMarker must start at an even offset;
// a tail that does not begin with it begins with the pad byte before it,
// which is kept or dropped to bring the marker there. A tail that begins
// with an army record, the fifth right behind the fourth, has no pad byte
// to drop: like the marker, the record must start at an even offset. The
// record is told by its own bytes, not by the index, which may have passed
// over its tag.
void WriteTail(FileHandle out) {
  if (TailLength == 0) return;
  FileHandle save = OpenInput(SaveName);
  SetPosition(save, TailStart);
  const auto probed = static_cast<std::size_t>(
      std::min<std::int64_t>(TailLength, ArmyProbeSize));
  std::uint8_t* probe = WorkBuffer;
  ReadExactly(save, probe, probed);
  const bool begins_with_army =
      probed == ArmyProbeSize &&
      std::equal(ArmyTag.begin(), ArmyTag.end(), probe) && IsArmyRecord(probe);
  const bool has_no_pad = probe[0] == TailMarker || begins_with_army;
  const bool odd = OutputPosition(out) % 2 != 0;
  if (odd && has_no_pad) WriteBlock(out, &PadByte, 1);
  if (odd || has_no_pad) WriteBlock(out, probe, 1);
  WriteBlock(out, probe + 1, probed - 1);
  CopyBytes(save, out, TailLength - static_cast<std::int64_t>(probed));
  CloseFile(save);
}

}  // namespace

void BuildSave() {
  CheckBuildInputs();
  FileHandle out = CreateOutput(ByteString(RebuiltSaveName));
  WriteHead(out);
  for (int position = 0; position < EntryCount; ++position) {
    if (IsRebuilt(ArmyTable[position])) WriteArmy(out, ArmyTable[position]);
  }
  WriteTail(out);
  CommitOutput(out);
}

}  // namespace vortrane
