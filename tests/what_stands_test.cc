// What stands behind a record, as the build, the layout check and the map
// of `show` all read it: the end, "M", a record, or a pad byte and then one
// of those or something else.
#include <gtest/gtest.h>

#include <string>

#include "armies/armies.h"
#include "platform/files.h"
#include "tests/fixture.h"

namespace vortrane {
namespace {

struct StandsCase {
  const char* name;
  std::string bytes;  // from the offset on, as far as the file goes
  bool pad;
  Follower next;
};

void PrintTo(const StandsCase& c, std::ostream* out) { *out << c.name; }

class WhatStandsBehind : public ScratchDirTest,
                         public ::testing::WithParamInterface<StandsCase> {};

const std::string kRecord = ArmyRecord('5', ArmyData(""));

// Read from a savefile, at the offset and cut to the probe as a caller
// would read it, the bytes give the same answer.
TEST_P(WhatStandsBehind, IsReadFromTheBytesAndFromTheFileAlike) {
  const StandsCase& c = GetParam();
  const std::string probe = c.bytes.substr(0, WhatStandsProbeSize);
  const WhatStands what = JudgeWhatStands(
      reinterpret_cast<const std::uint8_t*>(probe.data()), probe.size());
  EXPECT_EQ(what.pad, c.pad);
  EXPECT_EQ(what.next, c.next);
  if (!c.bytes.empty()) {
    EXPECT_EQ(what.first_byte, static_cast<std::uint8_t>(c.bytes[0]));
  }
  const std::string before = "before";
  WriteFile("savegame.3", before + c.bytes);
  PrepareSave("3");
  FileHandle save = OpenInput("savegame.3");
  const WhatStands read = WhatStandsAt(
      save, FileSize(save), static_cast<std::int64_t>(before.size()));
  CloseFile(save);
  EXPECT_EQ(read.pad, c.pad);
  EXPECT_EQ(read.next, c.next);
  EXPECT_EQ(read.first_byte, what.first_byte);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WhatStandsBehind,
    ::testing::Values(
        StandsCase{"TheEnd", "", false, Follower::kEnd},
        StandsCase{"TheMarker", "M rest", false, Follower::kMarker},
        StandsCase{"TheMarkerAlone", "M", false, Follower::kMarker},
        StandsCase{"ARecord", kRecord + "M", false, Follower::kRecord},
        StandsCase{"ARecordToTheEnd", kRecord, false, Follower::kRecord},
        StandsCase{"TheMarkerBeforeARecord", "M" + kRecord, false,
                   Follower::kMarker},
        StandsCase{"APadByteAtTheEnd", std::string(1, '\0'), true,
                   Follower::kEnd},
        StandsCase{"APadByteBeforeTheMarker", "\x5AM rest", true,
                   Follower::kMarker},
        StandsCase{"APadByteBeforeARecord", std::string(1, '\0') + kRecord,
                   true, Follower::kRecord},
        StandsCase{"APadByteBeforeOtherBytes", "xy", true, Follower::kOther},
        StandsCase{"TwoPadBytes", std::string(2, '\0') + "M", true,
                   Follower::kOther},
        // A tag is told by the validity test, as the index tells it.
        StandsCase{"ATagOfNoArmyIsAPadByte", "RMY9" + kRecord.substr(4), true,
                   Follower::kMarker},
        StandsCase{"ARecordCutShortIsAPadByte", kRecord.substr(0, 13), true,
                   Follower::kMarker},
        StandsCase{"ARecordInOtherCaseIsAPadByte", ArmyRecord('5', "[merca"),
                   true, Follower::kMarker},
        StandsCase{"APadByteBeforeARecordCutShort",
                   std::string(1, '\0') + kRecord.substr(0, 13), true,
                   Follower::kOther}),
    [](const auto& test) { return std::string(test.param.name); });

// Past the end of the file, where an army's length reaches, stands the end.
TEST_F(ScratchDirTest, PastTheEndOfTheFileStandsTheEnd) {
  WriteFile("savegame.3", "short");
  PrepareSave("3");
  FileHandle save = OpenInput("savegame.3");
  const WhatStands what = WhatStandsAt(save, FileSize(save), 100);
  CloseFile(save);
  EXPECT_FALSE(what.pad);
  EXPECT_EQ(what.next, Follower::kEnd);
}

}  // namespace
}  // namespace vortrane
