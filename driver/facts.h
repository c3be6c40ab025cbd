// What `show` and `list` report, gathered in one place for both their text
// and their JSON forms, so that the two can never disagree.
#ifndef VORTRANE_DRIVER_FACTS_H_
#define VORTRANE_DRIVER_FACTS_H_

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "armies/armies.h"
#include "platform/text.h"

namespace vortrane {

// --- The map of a savefile --------------------------------------------------

// Where the chunk behind the fourth army begins: the chunk that begins with
// TailMarker, or an army record (the fifth), at TailStart or behind the
// pad byte there; or neither.
enum class TailChunk {
  kMarker,
  kMarkerBehindPad,
  kArmyRecord,
  kArmyRecordBehindPad,
  kNone,
};

struct TailFacts {
  std::int64_t start;
  // Negative where the fourth army ends that many bytes past the end of
  // the file.
  std::int64_t length;
  int first_byte;  // -1 where the tail holds no byte
  TailChunk chunk;
  std::int64_t chunk_offset;  // where chunk is not kNone
};

struct SaveMap {
  // As the directory spells it, SAVEGAME.3 for a file from a DOS disk.
  ByteString savefile;
  std::int64_t size;
  std::vector<TagFacts> tags;
  // The bytes before the first army; none without a valid army.
  std::optional<std::int64_t> head_length;
  // None with fewer than four valid armies.
  std::optional<TailFacts> tail;
  std::uint32_t tags_passed_over;
  std::optional<LayoutFault> layout;
};

// The map of SaveName. REQUIRES: ClassifyEntries has run.
SaveMap GatherSaveMap();
// Why the validity test refused a tag, in a few words; empty for an army.
std::string_view WhyNotAnArmy(TagVerdict verdict);

// --- The catalogue ----------------------------------------------------------

struct CatalogueRow {
  ByteString name;
  // The bytes of the mission name's field that the file holds: fewer than
  // MissionNameSize in a short file, none in one that cannot be read.
  ByteString mission;
  // 0 unless the file holds both bytes.
  int money;
};

// A row for every savefile of the current directory, in the catalogue's
// order.
std::vector<CatalogueRow> GatherCatalogue();

}  // namespace vortrane

#endif  // VORTRANE_DRIVER_FACTS_H_
