// The read-back of "savegame.x" before it replaces anything: one pass of
// the scanner over the written file compares every byte, as it comes into
// the window, with the byte the build meant to write there, and takes every
// army tag into the army index, as for a savefile; then the file must hold
// the rebuilt armies where they were written.
//
// What the build meant to write is read again from where it came from,
// the savefile and the army files, so that bytes the system copied between
// the files without passing them through the program are checked as well.
#include <algorithm>
#include <cstring>

#include "armies/build.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/text.h"
#include "scanner/scanner.h"

namespace vortrane {
namespace {

// The bytes the build meant to write, given out in order, in pieces of any
// size, through a buffer of their own.
class PlannedBytes {
 public:
  PlannedBytes(const WrittenPlan& plan, std::uint8_t* buffer)
      : plan_(plan), buffer_(buffer) {}
  PlannedBytes(const PlannedBytes&) = delete;
  PlannedBytes& operator=(const PlannedBytes&) = delete;

  // Whether the next `count` bytes are those at `read`.
  bool Match(const std::uint8_t* read, std::size_t count) {
    while (count > 0) {
      if (piece_ == plan_.pieces.size()) return false;
      const WrittenPiece& piece = plan_.pieces[piece_];
      const auto compared = static_cast<std::size_t>(std::min<std::int64_t>(
          {static_cast<std::int64_t>(count), piece.length - done_,
           static_cast<std::int64_t>(WorkBufferSize)}));
      if (std::memcmp(read, Next(piece, compared), compared) != 0) {
        return false;
      }
      read += compared;
      count -= compared;
      done_ += static_cast<std::int64_t>(compared);
      if (done_ == piece.length) NextPiece();
    }
    return true;
  }
  bool AtEnd() const { return piece_ == plan_.pieces.size(); }
  // Closes the file of the piece given out last. A run that ends before
  // closes every file itself.
  void Close() {
    if (open_) CloseFile(file_);
    open_ = false;
  }

 private:
  const std::uint8_t* Next(const WrittenPiece& piece, std::size_t count) {
    if (piece.file.empty()) return piece.bytes + done_;
    if (!open_) {
      file_ = OpenInput(piece.file);
      open_ = true;
      SetPosition(file_, piece.offset);
    }
    ReadExactly(file_, buffer_, count);
    return buffer_;
  }
  void NextPiece() {
    if (open_) CloseFile(file_);
    open_ = false;
    ++piece_;
    done_ = 0;
  }

  const WrittenPlan& plan_;
  std::uint8_t* buffer_;
  std::size_t piece_ = 0;
  std::int64_t done_ = 0;  // of the piece
  FileHandle file_ = 0;
  bool open_ = false;
};

// The read-back's own step: it compares the bytes that have come into the
// window since its last call with those planned, then finds the tags as
// MatchStep does. The window holds them unchanged when the pass begins,
// which is when they are new.
PlannedBytes* planned = nullptr;
bool read_as_written = true;
std::int64_t read_through = 0;

void ReadBackStep() {
  const std::int64_t window_end = ScanBase + ScanFill;
  if (window_end > read_through) {
    const std::int64_t first_new = read_through - ScanBase + 1;
    read_as_written =
        read_as_written &&
        planned->Match(ScanBuffer + first_new,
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

// Scans the output as a savefile, into the army index; returns whether it
// holds the bytes planned, and no more.
bool ScanOutput(FileHandle output, const WrittenPlan& written) {
  // Kept for the whole run, so that a run that ends in the middle of the
  // read-back leaves nothing to release.
  static std::uint8_t buffer[WorkBufferSize];
  const Hook byte_hook = ByteHook;
  const Hook match_hook = MatchHook;
  const ByteString pattern = ScanPattern;
  ClearArmyIndex();
  ScanPattern = ByteString(ArmyTag);
  ByteHook = ReadBackStep;
  MatchHook = RecordMatch;
  PlannedBytes bytes(written, buffer);
  planned = &bytes;
  read_as_written = true;
  read_through = 0;
  // The work buffer is free while the output is read.
  static_assert(WorkBufferSize == kScanBufferSize);
  ScanOpenFile(OpenUnfinishedOutput(output), WorkBuffer);
  bytes.Close();
  planned = nullptr;
  ByteHook = byte_hook;
  MatchHook = match_hook;
  ScanPattern = pattern;
  return read_as_written && bytes.AtEnd();
}

void ClassifyOutput(FileHandle output) {
  FileHandle written = OpenUnfinishedOutput(output);
  ClassifyEntriesOf(written);
  CloseFile(written);
}

bool IsAt(const ArmyEntry& found, const ArmyPlace& place) {
  if (place.within) {
    return found.Offset >= place.offset &&
           found.Offset - place.offset < place.length;
  }
  return found.Offset == place.offset && found.Length == place.length;
}

// The army number whose army file to name where the index does not hold
// the rebuilt armies as its first valid records, else 0: at the first
// position that differs, the army whose data hold the record found there,
// or else the army of that position. Armies the index holds behind them
// come from an army file's text and number none of them differently.
int FirstMisplacedArmy(const std::vector<ArmyPlace>& places) {
  std::size_t position = 0;
  for (int entry = 0; entry < EntryCount && position < places.size(); ++entry) {
    const ArmyEntry& found = ArmyTable[entry];
    if (found.Number == 0) continue;
    if (!IsAt(found, places[position])) {
      for (std::size_t army = 0; army < places.size(); ++army) {
        if (places[army].within) continue;
        const std::int64_t data = places[army].offset + ArmyHeaderSize;
        if (found.Offset >= data && found.Offset < data + places[army].length) {
          return static_cast<int>(army) + 1;
        }
      }
      return static_cast<int>(position) + 1;
    }
    ++position;
  }
  return position < places.size() ? static_cast<int>(position) + 1 : 0;
}

}  // namespace

void WrittenPlan::AddBytes(const std::uint8_t* bytes, std::size_t length) {
  WrittenPiece& piece = pieces.emplace_back();
  piece.length = static_cast<std::int64_t>(length);
  std::memcpy(piece.bytes, bytes, length);
}

void WrittenPlan::AddStretch(const ByteString& file, std::int64_t offset,
                             std::int64_t length) {
  if (length == 0) return;
  if (!pieces.empty()) {
    WrittenPiece& last = pieces.back();
    if (!last.file.empty() && last.file == file &&
        last.offset + last.length == offset) {
      last.length += length;
      return;
    }
  }
  WrittenPiece& piece = pieces.emplace_back();
  piece.file = file;
  piece.offset = offset;
  piece.length = length;
}

void ReadBack(FileHandle output, const WrittenPlan& written,
              const std::vector<ArmyPlace>& places) {
  const SavedIndex saved = SaveIndex();
  if (!ScanOutput(output, written)) {
    RestoreIndex(saved);
    RefuseFile(FindingKind::kReadBack, 0, ByteString(RebuiltSaveName),
               NotReadBackReason);
  }
  ClassifyOutput(output);
  const int misplaced = FirstMisplacedArmy(places);
  RestoreIndex(saved);
  if (misplaced != 0) {
    const auto army = static_cast<std::uint8_t>(misplaced);
    const ByteString warning = JoinText(
        {"Warning: from ", ArmyFileName(army), " on, ", RebuiltSaveName,
         " reads back as other armies than were written: an extraction of it "
         "would number the armies differently."});
    ReportFinding({FindingKind::kReadBack, warning, army});
  }
}

}  // namespace vortrane
