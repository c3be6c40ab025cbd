// Whether an army file holds its army's bytes as the savefile holds them.
// A build writes an army from the fifth on from its file only where it
// does not, and copies it as it stands where it does, so that such an
// army, and everything around it, comes back byte for byte; the layout is
// checked only around the armies it writes.
#include <algorithm>
#include <cstring>

#include "armies/build.h"
#include "platform/files.h"

namespace vortrane {
namespace {

// Reads `count` bytes of an army file from `offset`; false where it cannot.
using PieceReader = bool (*)(FileHandle file, std::int64_t offset,
                             std::uint8_t* into, std::size_t count);

bool ReadOrFail(FileHandle file, std::int64_t offset, std::uint8_t* into,
                std::size_t count) {
  SetPosition(file, offset);
  ReadExactly(file, into, count);
  return true;
}

bool TryRead(FileHandle file, std::int64_t offset, std::uint8_t* into,
             std::size_t count) {
  return TryReadAt(file, offset, into, count) == count;
}

// Whether the army file holds other bytes than the army's data, as far as
// the savefile holds it; false, with `readable` cleared, where `read`
// cannot read the file to its end.
bool Differs(FileHandle save, const ArmyEntry& entry, FileHandle file,
             PieceReader read, bool* readable) {
  const std::int64_t data_start = entry.Offset + ArmyHeaderSize;
  const std::int64_t count =
      std::clamp<std::int64_t>(FileSize(save) - data_start, 0, entry.Length);
  if (FileSize(file) != count) return true;
  // Half the work buffer each for the two sides.
  constexpr std::size_t kPiece = WorkBufferSize / 2;
  std::uint8_t* from_save = WorkBuffer;
  std::uint8_t* from_file = WorkBuffer + kPiece;
  for (std::int64_t done = 0; done < count;) {
    const auto piece =
        static_cast<std::size_t>(std::min<std::int64_t>(count - done, kPiece));
    if (!read(file, done, from_file, piece)) {
      *readable = false;
      return false;
    }
    SetPosition(save, data_start + done);
    ReadExactly(save, from_save, piece);
    if (std::memcmp(from_save, from_file, piece) != 0) return true;
    done += static_cast<std::int64_t>(piece);
  }
  return false;
}

}  // namespace

bool ArmyFileDiffers(FileHandle save, const ArmyEntry& entry, FileHandle file) {
  bool readable = true;
  return Differs(save, entry, file, ReadOrFail, &readable);
}

// A file too long for an army differs from it without a look.
ArmySet EditedLaterArmies(FileHandle save) {
  ArmySet edited;
  for (int position = 0; position < EntryCount; ++position) {
    const ArmyEntry& entry = ArmyTable[position];
    if (entry.Number <= ArmiesBeforeTail) continue;
    FileHandle file;
    if (!TryOpenInput(ArmyFileOnDisk(entry.Number), &file)) continue;
    bool readable = true;
    const bool differs = FileSize(file) > MaxArmyLength ||
                         Differs(save, entry, file, TryRead, &readable);
    CloseFile(file);
    if (differs && readable) edited.set(entry.Number);
  }
  return edited;
}

}  // namespace vortrane
