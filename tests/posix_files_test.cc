// The POSIX file layer where POSIX has more than Windows: FIFOs in a file's
// place.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/fixture.h"

namespace vortrane {
namespace {

using Names = std::vector<std::string>;

class PosixFilesTest : public ScratchDirTest {};

struct FifoCase {
  const char* name;
  std::string fifo;
  std::string answers;
  std::string last_line;
};

void PrintTo(const FifoCase& c, std::ostream* out) { *out << c.name; }

class FifoInAFilesPlace : public PosixFilesTest,
                          public ::testing::WithParamInterface<FifoCase> {};

// Nothing writes to the FIFO: a run that waited for a writer would hang,
// and the alarm ends it instead.
TEST_P(FifoInAFilesPlace, IsRefusedAtOnce) {
  const FifoCase& c = GetParam();
  const std::vector<std::string> armies = {ArmyData("1"), ArmyData("2"),
                                           ArmyData("3"), ArmyData("4")};
  WriteFile("savegame.3", ArrangedSave("h", armies, "t"));
  for (std::size_t i = 0; i < armies.size(); ++i) {
    WriteFile("army3-" + std::to_string(i + 1) + ".txt", armies[i]);
  }
  std::remove(c.fifo.c_str());
  ASSERT_EQ(mkfifo(c.fifo.c_str(), 0600), 0);
  const Names before = DirectoryNames();
  RunResult run = RunInChild(
      [] {
        alarm(20);
        execl(VORTRANE_BINARY, VORTRANE_BINARY, static_cast<char*>(nullptr));
        std::_Exit(127);
      },
      c.answers);
  EXPECT_EQ(run.exit_code, 1);
  const std::string said = c.last_line + "\n";
  EXPECT_TRUE(run.output.size() >= said.size() &&
              run.output.compare(run.output.size() - said.size(), said.size(),
                                 said) == 0)
      << run.output;
  EXPECT_EQ(DirectoryNames(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FifoInAFilesPlace,
    ::testing::Values(FifoCase{"Savefile", "savegame.7", "\n7\ne\n",
                               "savegame.7: is not a regular file"},
                      FifoCase{"ArmyFile", "army3-2.txt", "\n3\nb\n",
                               "army3-2.txt: is not a regular file"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace vortrane
