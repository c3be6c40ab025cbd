// Extract mode: the data of every valid army record into an army file of
// its own, and the origin note that says where each came from. An army
// file that holds other bytes than those written over it, most often an
// edit not yet built, is kept beside it first. One found only in other
// letter case is the one replaced, under its own name, as a build would
// read it and not a new file beside it.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "armies/build.h"
#include "armies/kept_copies.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"

namespace vortrane {
namespace {

// Extraction keeps the record's data from the buffer's second byte on.
constexpr std::size_t kExtractChunk = WorkBufferSize - 1;

// The army file that an extraction is about to replace.
struct EarlierFile {
  bool present = false;
  FileHandle file = 0;
  bool same = false;  // so far as compared, the bytes being written
};

// Whether the earlier file's next bytes are these; read in small pieces, as
// the work buffer holds the bytes they are compared with.
bool NextBytesAre(FileHandle file, const std::uint8_t* bytes,
                  std::size_t count) {
  std::uint8_t piece[4096];
  while (count > 0) {
    const std::size_t size = std::min(count, sizeof piece);
    ReadExactly(file, piece, size);
    if (std::memcmp(piece, bytes, size) != 0) return false;
    bytes += size;
    count -= size;
  }
  return true;
}

// Copies `count` bytes from the input's current position to the output,
// comparing them with the earlier army file's while that is still the
// same, and taking their checksum. The count comes from the input's size,
// so a read that delivers fewer bytes is a failure, never a shorter army.
void CopyRecordData(FileHandle save, FileHandle army, std::int64_t count,
                    EarlierFile& earlier, Checksum& checksum) {
  std::uint8_t* chunk = WorkBuffer + 1;
  while (count > 0) {
    const auto wanted =
        static_cast<std::size_t>(std::min<std::int64_t>(count, kExtractChunk));
    ReadExactly(save, chunk, wanted);
    WriteBlock(army, chunk, wanted);
    checksum.Add(chunk, wanted);
    if (earlier.same) earlier.same = NextBytesAre(earlier.file, chunk, wanted);
    count -= static_cast<std::int64_t>(wanted);
  }
}

EarlierFile FindEarlierFile(const ByteString& army_name, std::int64_t size) {
  EarlierFile earlier;
  earlier.present = OpenIfPresent(army_name, &earlier.file);
  if (!earlier.present) return earlier;
  earlier.same = FileSize(earlier.file) == size;
  return earlier;
}

// Writes the army's data to its army file, and returns the line of the
// origin note that says where it came from.
OriginLine ExtractArmy(int position) {
  const ArmyEntry& entry = ArmyTable[position];
  const ByteString army_name = ArmyFileOnDisk(entry.Number);
  FileHandle save = OpenInput(SaveName);
  const std::int64_t data_start = entry.Offset + ArmyHeaderSize;
  const std::int64_t present =
      std::clamp<std::int64_t>(FileSize(save) - data_start, 0, entry.Length);
  const std::int64_t missing = entry.Length - present;
  SetPosition(save, data_start);
  EarlierFile earlier = FindEarlierFile(army_name, present);
  FileHandle army = CreateReplacement(
      army_name,
      earlier.present ? StateWhenOpened(earlier.file) : StateOfName(army_name));
  Checksum data;
  CopyRecordData(save, army, present, earlier, data);
  CloseFile(save);
  // The copy is in place before the new file replaces the old one, so
  // that it survives a run ended at any step.
  ByteString kept_name;
  if (earlier.present && !earlier.same) {
    const KeptCopy kept = KeepCopy(earlier.file, army_name);
    if (kept.made) kept_name = kept.name;
  }
  if (earlier.present) CloseFile(earlier.file);
  const ByteString kept_line =
      JoinText({"Kept the earlier ", army_name, " as ", kept_name,
                ": it differed from the army in ", SaveName, "."});
  if (!CommitIfAsRead(army, army_name)) {
    if (!kept_name.empty()) WriteLine(kept_line);
    FailOnChangeBeforeReplacing(army_name, "run it again");
  }
  WriteLine(JoinText({"Wrote ", army_name, "."}));
  if (!kept_name.empty()) WriteLine(kept_line);
  if (missing > 0) {
    WriteWarningLine(JoinText(
        {"Warning: ", SaveName, " ends ", std::to_string(missing),
         " bytes before the end of army ", std::to_string(entry.Number), "."}));
  }
  return {entry.Number, SaveName, data.value, std::nullopt};
}

// A save that a build would refuse even from the army files just written
// is named before the player edits them, in the words of the build's line.
void WarnOfRefusedBuild() {
  FileHandle save = OpenInput(SaveName);
  const ByteString why = WhyBuildRefusesSave(save);
  CloseFile(save);
  if (why.empty()) return;
  WriteWarningLine(
      JoinText({"Warning: a build of ", SaveName, " would be refused: ", why}));
}

}  // namespace

// A run that found nothing to do says so, and fails, so that a script
// never takes it for an extraction. The origin note follows the last army
// file, so that a run ended before leaves it as it was.
void ExtractArmies() {
  if (ArmyCount == 0) {
    WriteWarningLine(
        JoinText({SaveName, " holds no army record; nothing was written."}));
    EndProgram(1);
  }
  OriginNote note = OriginNote::Read();
  for (int position = 0; position < EntryCount; ++position) {
    if (ArmyTable[position].Number != 0) note.Put(ExtractArmy(position));
  }
  note.Write("the army files are written");
  WarnOfRefusedBuild();
}

void ExtractArmyFile(std::uint8_t number) {
  OriginNote note = OriginNote::Read();
  for (int position = 0; position < EntryCount; ++position) {
    if (ArmyTable[position].Number == number) note.Put(ExtractArmy(position));
  }
  note.Write("the army file is written");
}

}  // namespace vortrane
