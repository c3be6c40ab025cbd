// Extract mode: the data of every valid army record into an army file of
// its own.
#include <algorithm>
#include <string>

#include "armies/armies.h"

namespace vortrane {
namespace {

// Extraction keeps the record's data from the buffer's second byte on.
constexpr std::size_t kExtractChunk = WorkBufferSize - 1;

// Copies `count` bytes from the savefile's current position to the army
// file. The count comes from the savefile's size, so a read that delivers
// fewer bytes is a failure, never a shorter army.
void CopyRecordData(FileHandle save, FileHandle army, std::int64_t count) {
  std::uint8_t* chunk = WorkBuffer + 1;
  while (count > 0) {
    const auto wanted =
        static_cast<std::size_t>(std::min<std::int64_t>(count, kExtractChunk));
    ReadExactly(save, chunk, wanted);
    WriteBlock(army, chunk, wanted);
    count -= static_cast<std::int64_t>(wanted);
  }
}

}  // namespace

void ExtractArmies() {
  for (int position = 0; position < EntryCount; ++position) {
    if (ArmyTable[position].Number != 0) ExtractArmy(position);
  }
}

void ExtractArmy(int position) {
  const ArmyEntry& entry = ArmyTable[position];
  const ByteString army_name = ArmyFileName(entry.Number);
  FileHandle save = OpenInput(SaveName);
  const std::int64_t data_start = entry.Offset + ArmyHeaderSize;
  const std::int64_t present =
      std::clamp<std::int64_t>(FileSize(save) - data_start, 0, entry.Length);
  const std::int64_t missing = entry.Length - present;
  SetPosition(save, data_start);
  FileHandle army = CreateOutput(army_name);
  CopyRecordData(save, army, present);
  CloseFile(save);
  CommitOutput(army);
  WriteLine(JoinText({"Wrote ", army_name, "."}));
  if (missing > 0) {
    WriteWarningLine(JoinText(
        {"Warning: ", SaveName, " ends ", std::to_string(missing),
         " bytes before the end of army ", std::to_string(entry.Number), "."}));
  }
}

}  // namespace vortrane
