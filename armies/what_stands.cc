// What stands behind a record: the one reading of the bytes there that the
// build, the layout check and the map of `show` share, so that what a build
// writes behind a record, what it refuses and what the map shows agree.
#include <algorithm>

#include "armies/armies.h"
#include "platform/files.h"

namespace vortrane {
namespace {

Follower FollowerAt(const std::uint8_t* bytes, std::size_t count,
                    std::size_t at) {
  if (at >= count) return Follower::kEnd;
  if (bytes[at] == TailMarker) return Follower::kMarker;
  const std::uint8_t* probe = bytes + at;
  if (count - at >= ArmyProbeSize &&
      std::equal(ArmyTag.begin(), ArmyTag.end(), probe) &&
      IsArmyRecord(probe)) {
    return Follower::kRecord;
  }
  return Follower::kOther;
}

}  // namespace

WhatStands JudgeWhatStands(const std::uint8_t* bytes, std::size_t count) {
  WhatStands what;
  if (count > 0) what.first_byte = bytes[0];
  what.next = FollowerAt(bytes, count, 0);
  if (what.next == Follower::kOther) {
    what.pad = true;
    what.next = FollowerAt(bytes, count, 1);
  }
  return what;
}

// The count comes from the size, so that a read that delivers fewer bytes
// is a failure, not an end that is not there.
WhatStands WhatStandsAt(FileHandle save, std::int64_t save_size,
                        std::int64_t at) {
  std::uint8_t bytes[WhatStandsProbeSize] = {};
  const auto count = static_cast<std::size_t>(std::clamp<std::int64_t>(
      save_size - at, 0, static_cast<std::int64_t>(WhatStandsProbeSize)));
  if (count > 0) {
    SetPosition(save, at);
    ReadExactly(save, bytes, count);
  }
  return JudgeWhatStands(bytes, count);
}

}  // namespace vortrane
