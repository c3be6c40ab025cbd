// The read-back of "savegame.x" before it replaces anything: one pass of
// the scanner over the written file takes every byte into a checksum and
// every army tag into the army index, as for a savefile; then the file must
// hold the bytes written, and the rebuilt armies where they were written.
#include <algorithm>
#include <cstring>

#include "armies/build.h"
#include "scanner/scanner.h"

namespace vortrane {
namespace {

// The read-back's own step: it takes the bytes that have come into the
// window since its last call into the checksum, then finds the tags as
// MatchStep does. The window holds them unchanged when the pass begins,
// which is when they are new.
Checksum read_checksum;
std::int64_t read_through = 0;

void ReadBackStep() {
  const std::int64_t window_end = ScanBase + ScanFill;
  if (window_end > read_through) {
    const std::int64_t first_new = read_through - ScanBase + 1;
    read_checksum.Add(ScanBuffer + first_new,
                      static_cast<std::size_t>(window_end - read_through));
    read_through = window_end;
  }
  MatchStep();
}

// The build's own index, kept aside while the written file's is made.
struct SavedIndex {
  ArmyEntry table[ArmyTableSize];
  std::uint8_t entry_count;
  std::uint8_t army_count;
  std::int64_t tail_start;
  std::int64_t tail_length;
  std::uint32_t tags_passed_over;
};

SavedIndex SaveIndex() {
  SavedIndex saved;
  std::copy(ArmyTable, ArmyTable + ArmyTableSize, saved.table);
  saved.entry_count = EntryCount;
  saved.army_count = ArmyCount;
  saved.tail_start = TailStart;
  saved.tail_length = TailLength;
  saved.tags_passed_over = TagsPassedOver;
  return saved;
}

void RestoreIndex(const SavedIndex& saved) {
  std::copy(saved.table, saved.table + ArmyTableSize, ArmyTable);
  EntryCount = saved.entry_count;
  ArmyCount = saved.army_count;
  TailStart = saved.tail_start;
  TailLength = saved.tail_length;
  TagsPassedOver = saved.tags_passed_over;
}

// Scans the output as a savefile, into the army index; returns the checksum
// of the bytes read.
Checksum ScanOutput(FileHandle output) {
  const Hook byte_hook = ByteHook;
  const Hook match_hook = MatchHook;
  const ByteString pattern = ScanPattern;
  ClearArmyIndex();
  ScanPattern = ByteString(ArmyTag);
  ByteHook = ReadBackStep;
  MatchHook = RecordMatch;
  read_checksum = Checksum{};
  read_through = 0;
  // The work buffer is free while the output is read.
  static_assert(WorkBufferSize == kScanBufferSize);
  ScanOpenFile(OpenUnfinishedOutput(output), WorkBuffer);
  ByteHook = byte_hook;
  MatchHook = match_hook;
  ScanPattern = pattern;
  return read_checksum;
}

void ClassifyOutput(FileHandle output) {
  FileHandle written = OpenUnfinishedOutput(output);
  ClassifyEntriesOf(written);
  CloseFile(written);
}

// The army number whose army file to name where the index does not hold
// the rebuilt armies as its first valid records, else 0: at the first
// position that differs, the army whose data hold the record found there,
// or else the army of that position.
int FirstMisplacedArmy(const ArmyPlace (&places)[ArmiesBeforeTail]) {
  int position = 0;
  for (int entry = 0; entry < EntryCount && position < ArmiesBeforeTail;
       ++entry) {
    const ArmyEntry& found = ArmyTable[entry];
    if (found.Number == 0) continue;
    if (ArmyPlace{found.Offset, found.Length} != places[position]) {
      for (int army = 0; army < ArmiesBeforeTail; ++army) {
        const std::int64_t data = places[army].offset + ArmyHeaderSize;
        if (found.Offset >= data && found.Offset < data + places[army].length) {
          return army + 1;
        }
      }
      return position + 1;
    }
    ++position;
  }
  return position < ArmiesBeforeTail ? position + 1 : 0;
}

}  // namespace

void Checksum::Add(const std::uint8_t* bytes, std::size_t count) {
  constexpr std::size_t kWord = sizeof partial;
  const auto add_word = [this](const std::uint8_t* at) {
    std::uint64_t word;
    std::memcpy(&word, at, kWord);
    sum += word;
    weighted += sum;
  };
  const std::size_t filled = length % kWord;
  length += count;
  if (filled > 0) {
    const std::size_t taken = std::min(count, kWord - filled);
    std::memcpy(partial + filled, bytes, taken);
    bytes += taken;
    count -= taken;
    if (filled + taken < kWord) return;
    add_word(partial);
    std::memset(partial, 0, kWord);
  }
  for (; count >= kWord; bytes += kWord, count -= kWord) add_word(bytes);
  std::memcpy(partial, bytes, count);
}

void ReadBack(FileHandle output, const Checksum& written,
              const ArmyPlace (&places)[ArmiesBeforeTail]) {
  const SavedIndex saved = SaveIndex();
  if (!(ScanOutput(output) == written)) {
    RestoreIndex(saved);
    FailOnFile(ByteString(RebuiltSaveName),
               "does not read back as it was written, so it replaces "
               "nothing; the disk may be failing.");
  }
  ClassifyOutput(output);
  const int misplaced = FirstMisplacedArmy(places);
  RestoreIndex(saved);
  if (misplaced != 0) {
    WriteWarningLine(JoinText(
        {"Warning: from ", ArmyFileName(static_cast<std::uint8_t>(misplaced)),
         " on, ", RebuiltSaveName,
         " reads back as other armies than were written: an extraction of it "
         "would number the armies differently."}));
  }
}

}  // namespace vortrane
