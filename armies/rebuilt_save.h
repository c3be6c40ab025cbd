// savegame.x while a build writes it, shared by the two files that write
// its parts: the head and armies 1 to 4 (rebuild.cc), and the tail with
// the armies from the fifth on (tail_rebuild.cc). Not for use outside
// armies/.
#ifndef VORTRANE_ARMIES_REBUILT_SAVE_H_
#define VORTRANE_ARMIES_REBUILT_SAVE_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "armies/build.h"
#include "platform/files.h"
#include "platform/text.h"

namespace vortrane {

// The bytes before the tail whose army tags the tail's bytes can complete:
// a tag that begins there has its probe reach into the tail.
constexpr std::size_t kJunctionSize = ArmyProbeSize - 1;

// The output and what the read-back needs to know of it.
struct RebuiltSave {
  FileHandle file;
  WrittenPlan written;
  // Where each army's record stands in the output, by army number - 1, and
  // the armies written from their army files; the others are placed once
  // the tail is written.
  std::vector<ArmyPlace> armies;
  ArmySet from_file;
  // Of each army as the savefile holds it: its text as taken in and its
  // header, whose army digit and reserved bytes a rebuilt one keeps; and
  // the pad byte before each of armies 2 to 4.
  TakenText records[ArmyTableSize];
  std::uint8_t headers[ArmyTableSize][ArmyHeaderSize] = {};
  std::uint8_t pads[ArmiesBeforeTail] = {};
  // The armies from the fifth on whose army files differ from them, and
  // those without an army file, as the checks before the build found them.
  ArmySet edited;
  ArmySet missing;
  // Read before the build; it notes each army file used for this savefile.
  OriginNote origin;
  // The last bytes written, as many as kJunctionSize.
  std::uint8_t last[kJunctionSize] = {};
  std::size_t last_count = 0;
  // Where the rest of the save begins for the build: behind the fourth
  // army, or behind the rest of its mark where that reads on.
  std::int64_t tail_start = 0;
};

void Write(RebuiltSave& out, const std::uint8_t* from, std::size_t count);
// Writes bytes of the build's own.
void Emit(RebuiltSave& out, const std::uint8_t* from, std::size_t count);
// Copies `count` bytes of the file `name`, open as `from` at `offset`, to
// the output; the system may copy them without the work buffer.
void CopyStretch(RebuiltSave& out, FileHandle from, const ByteString& name,
                 std::int64_t offset, std::int64_t count);

// An army file opened for the build, with its size.
struct OpenArmyFile {
  ByteString name;
  FileHandle file;
  std::int64_t size;
};
// Says that the build reads the army, as the "Reading  ARMY" line.
void SayReading(const ArmyEntry& entry);
OpenArmyFile OpenFileOf(const ArmyEntry& entry);
// Writes the army's record from its army file, which it closes: the
// record's own header with the file's length, then the file's text, and
// returns that text as taken in.
TakenText WriteRecordFrom(RebuiltSave& out, const ArmyEntry& entry,
                          const OpenArmyFile& army);
// Warns of the army file as a build does, and notes it as used for this
// savefile where the warnings leave it so.
void NoteArmyFile(RebuiltSave& out, const ArmyEntry& entry,
                  const ByteString& name, const TakenText& edited);

// Writes the tail and the armies from the fifth on, then places every army
// the output holds as it stands.
void WriteTail(RebuiltSave& out);

}  // namespace vortrane

#endif  // VORTRANE_ARMIES_REBUILT_SAVE_H_
