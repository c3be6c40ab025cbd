// The army files from the fifth on, which a build does not use: their
// armies lie in the tail and are copied as they stand, so an edit in one
// would vanish without a word. A build names each that differs from its
// army, a diff lists it.
#include <algorithm>
#include <cstring>

#include "armies/build.h"

namespace vortrane {
namespace {

// Whether the army file holds other bytes than the army's data, as far as
// the savefile holds them; false where it cannot be read to its end.
bool Differs(FileHandle save, const ArmyEntry& entry, FileHandle file,
             bool* readable) {
  const std::int64_t data_start = entry.Offset + ArmyHeaderSize;
  const std::int64_t count =
      std::clamp<std::int64_t>(FileSize(save) - data_start, 0, entry.Length);
  if (FileSize(file) != count) return true;
  // Half the work buffer each for the two sides.
  constexpr std::size_t kPiece = WorkBufferSize / 2;
  std::uint8_t* from_save = WorkBuffer;
  std::uint8_t* from_file = WorkBuffer + kPiece;
  SetPosition(save, data_start);
  for (std::int64_t done = 0; done < count;) {
    const auto piece =
        static_cast<std::size_t>(std::min<std::int64_t>(count - done, kPiece));
    if (TryReadAt(file, done, from_file, piece) != piece) {
      *readable = false;
      return false;
    }
    ReadExactly(save, from_save, piece);
    if (std::memcmp(from_save, from_file, piece) != 0) return true;
    done += static_cast<std::int64_t>(piece);
  }
  return false;
}

}  // namespace

std::vector<const ArmyEntry*> UnusedArmyFiles() {
  // The names as the directory has them, in any letter case, as an army
  // file is opened.
  const std::vector<ByteString> present =
      FindFiles(JoinText({"army", ArmyFilePrefix}));
  std::vector<const ArmyEntry*> unused;
  for (int position = 0; position < EntryCount; ++position) {
    const ArmyEntry& entry = ArmyTable[position];
    if (entry.Number <= ArmiesBeforeTail) continue;
    const ByteString name = ArmyFileName(entry.Number);
    if (std::any_of(present.begin(), present.end(), [&](const ByteString& p) {
          return SameNameInAnyCase(p, name);
        })) {
      unused.push_back(&entry);
    }
  }
  return unused;
}

ByteString UnusedEditLine(const ByteString& name) {
  return JoinText({name,
                   " differs from its army, but a build does not use it: the "
                   "army is copied from ",
                   SaveName, " as it stands."});
}

void WarnOfUnusedEdits() {
  const std::vector<const ArmyEntry*> unused = UnusedArmyFiles();
  FileHandle save = OpenInput(SaveName);
  for (const ArmyEntry* entry : unused) {
    const ByteString name = ArmyFileOnDisk(entry->Number);
    FileHandle file;
    bool readable = TryOpenInput(name, &file);
    bool differs = false;
    if (readable) {
      differs = Differs(save, *entry, file, &readable);
      CloseFile(file);
    }
    if (!readable) {
      WriteWarningLine(JoinText({"Warning: ", name,
                                 " cannot be read, and a build does not use "
                                 "it: its army is copied from ",
                                 SaveName, " as it stands."}));
    } else if (differs) {
      WriteWarningLine(JoinText({"Warning: ", UnusedEditLine(name)}));
    }
  }
  CloseFile(save);
}

}  // namespace vortrane
