// Extract mode: the data of every valid army record into an army file of
// its own.
#include <algorithm>
#include <string>

#include "armies/armies.h"

namespace vortrane {
namespace {

// Extraction keeps the record's data from the buffer's second byte on.
constexpr std::size_t kExtractChunk = WorkBufferSize - 1;

// Copies up to `count` bytes from the savefile's current position to the
// army file; returns how many of them the savefile does not have.
std::size_t CopyRecordData(FileHandle save, FileHandle army,
                           std::size_t count) {
  std::uint8_t* chunk = WorkBuffer + 1;
  while (count > 0) {
    const std::size_t wanted = std::min(count, kExtractChunk);
    const std::size_t got = ReadBlock(save, chunk, wanted);
    WriteBlock(army, chunk, got);
    count -= got;
    if (got < wanted) break;
  }
  return count;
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
  SetPosition(save, entry.Offset + ArmyHeaderSize);
  FileHandle army = CreateOutput(army_name);
  const std::size_t missing = CopyRecordData(save, army, entry.Length);
  CloseFile(save);
  CommitOutput(army);
  WriteLine(JoinText({"Wrote ", army_name, "."}));
  if (missing > 0) {
    WriteLine(JoinText({"Warning: ", SaveName, " ends ",
                        std::to_string(missing), " bytes before the end of army ",
                        std::to_string(entry.Number), "."}));
  }
}

}  // namespace vortrane
