// The army index: the tags the scan found, which of them are valid army
// records, and where the savefile's tail begins.
#include <cstring>
#include <string>

#include "armies/armies.h"
#include "armies/finding.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/text.h"
#include "scanner/scanner.h"

namespace vortrane {

ByteString SaveName;
ByteString ArmyFilePrefix = "0-";
std::uint8_t* WorkBuffer = nullptr;

ArmyEntry ArmyTable[ArmyTableSize];

namespace {
// Each army file's name on disk, looked up once per run, so that every open
// of it in the run takes the same file, whose identity the first open took:
// a file of the exact name made meanwhile is then a change, not another
// file read in its place.
ByteString names_on_disk[ArmyTableSize + 1];
}  // namespace
std::uint8_t EntryCount = 0;
std::uint8_t ArmyCount = 0;
std::int64_t TailStart = 0;
std::int64_t TailLength = 0;
std::uint32_t TagsPassedOver = 0;

TagVerdict JudgeTag(const std::uint8_t* probe, std::size_t got) {
  if (got < ArmyProbeSize) return TagVerdict::kShortOfProbe;
  if (ArmyDigits.find(static_cast<char>(probe[ArmyDigitOffset])) ==
      std::string_view::npos) {
    return TagVerdict::kBadDigit;
  }
  if (std::memcmp(probe + ArmyHeaderSize, ArmyDataMark.data(),
                  ArmyDataMark.size()) != 0) {
    return TagVerdict::kNoDataMark;
  }
  return TagVerdict::kArmy;
}

bool IsArmyRecord(const std::uint8_t* probe) {
  return JudgeTag(probe, ArmyProbeSize) == TagVerdict::kArmy;
}

void ClearArmyIndex() {
  for (ArmyEntry& entry : ArmyTable) entry = ArmyEntry{};
  EntryCount = 0;
  ArmyCount = 0;
  TailStart = 0;
  TailLength = 0;
  TagsPassedOver = 0;
  for (ByteString& name : names_on_disk) name.clear();
}

void RecordMatch() {
  if (EntryCount == ArmyTableSize) {
    ++TagsPassedOver;
    return;
  }
  ArmyTable[EntryCount].Offset = ScanBase + ScanCarry;
  ++EntryCount;
}

void ClassifyEntries() {
  FileHandle save = OpenInput(SaveName);
  ClassifyEntriesOf(save);
  CloseFile(save);
  if (TagsPassedOver > 0) {
    const std::string limit = std::to_string(ArmyTableSize);
    const ByteString warning = JoinText(
        {"Warning: ", SaveName, " holds more than ", limit,
         " army tags; those behind the ", limit, "th are passed over."});
    ReportFinding({FindingKind::kManyTags, warning});
  }
}

void ClassifyEntriesOf(FileHandle save) {
  const std::int64_t save_size = FileSize(save);
  for (int position = 0; position < EntryCount; ++position) {
    ArmyEntry& entry = ArmyTable[position];
    // The size decides whether the probe fits, so that a read which
    // delivers less than the file holds is a failure, not a lost army.
    if (entry.Offset + ArmyProbeSize > save_size) continue;
    std::uint8_t probe[ArmyProbeSize];
    SetPosition(save, entry.Offset);
    ReadExactly(save, probe, sizeof probe);
    if (JudgeTag(probe, sizeof probe) != TagVerdict::kArmy) continue;
    entry.Length = static_cast<std::uint16_t>(probe[ArmyLengthOffset] |
                                              probe[ArmyLengthOffset + 1] << 8);
    entry.Number = ++ArmyCount;
    if (ArmyCount == ArmiesBeforeTail) {
      TailStart = entry.Offset + ArmyHeaderSize + entry.Length;
      TailLength = save_size - TailStart;
    }
  }
}

ByteString ArmyFileName(std::uint8_t number) {
  return JoinText({"army", ArmyFilePrefix, std::to_string(number), ".txt"});
}

ByteString ArmyFileOnDisk(std::uint8_t number) {
  if (number > ArmyTableSize) return NameOnDisk(ArmyFileName(number));
  ByteString& name = names_on_disk[number];
  if (name.empty()) name = NameOnDisk(ArmyFileName(number));
  return name;
}

}  // namespace vortrane
