// The file layer's outputs: a temporary file stands in for each until it is
// committed, and no failure leaves one behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/fixture.h"

namespace vortrane {
namespace {

using Names = std::vector<std::string>;

class FilesTest : public ScratchDirTest {};

TEST_F(FilesTest, AnOutputWithoutAFreeSlotLeavesNoTemporaryFile) {
  WriteFile("input", "bytes");
  RunResult run = RunInChild(
      [] {
        for (;;) OpenInput("input");
      },
      "");
  EXPECT_EQ(run.output, "input: too many open files\n");
  run = RunInChild(
      [] {
        for (int i = 0; i < 7; ++i) OpenInput("input");
        FileHandle out = CreateOutput("output");
        WriteBlock(out, reinterpret_cast<const std::uint8_t*>("x"), 1);
        CreateOutput("second output");
      },
      "");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, "second output: too many open files\n");
  EXPECT_EQ(DirectoryNames(), Names{"input"});
}

}  // namespace
}  // namespace vortrane
