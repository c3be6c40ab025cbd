// What the bytes at each tag of the index say, whether or not they make an
// army record: the facts a map of the savefile shows.
#include <algorithm>

#include "armies/armies.h"
#include "platform/files.h"

namespace vortrane {

TagFacts DescribeTag(FileHandle save, std::int64_t save_size, int position) {
  const ArmyEntry& entry = ArmyTable[position];
  std::uint8_t probe[ArmyProbeSize] = {};
  SetPosition(save, entry.Offset);
  const std::size_t got = ReadBlock(save, probe, sizeof probe);
  TagFacts facts{entry.Offset, JudgeTag(probe, got), entry.Number, -1, -1, 0};
  if (got > ArmyDigitOffset) facts.digit = probe[ArmyDigitOffset];
  if (got > ArmyLengthOffset + 1) {
    facts.length_field = probe[ArmyLengthOffset] | probe[ArmyLengthOffset + 1]
                                                       << 8;
    facts.present = std::clamp<std::int64_t>(
        save_size - (entry.Offset + ArmyHeaderSize), 0, facts.length_field);
  }
  return facts;
}

}  // namespace vortrane
