// The test program's start. The process is readied as the tool's own main
// readies it, so that the procedures the tests run in it, and in the
// children forked from it or, on Windows, started as it, meet the signals
// and standard descriptors of a run; a write to a child that has ended
// fails instead of ending the tests.
#include <gtest/gtest.h>

#include "platform/process.h"

int main(int argc, char** argv) {
  vortrane::PrepareProcess();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
