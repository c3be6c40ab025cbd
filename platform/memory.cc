// Memory, the same on every side: blocks come from the C++ heap, and the
// free memory query gives the system's figure, capped to the 32 bits of
// its interface, unless a test has put a figure of its own in its place.
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "platform/internal.h"
#include "platform/platform.h"

namespace vortrane {
namespace {

std::uint32_t free_block_for_testing = 0;

}  // namespace

std::uint32_t LargestFreeBlock() {
  if (free_block_for_testing != 0) return free_block_for_testing;
  constexpr std::uint64_t kCap = std::numeric_limits<std::uint32_t>::max();
  const std::uint64_t bytes = AvailableMemory();
  return static_cast<std::uint32_t>(bytes < kCap ? bytes : kCap);
}

void SetLargestFreeBlockForTesting(std::uint32_t bytes) {
  free_block_for_testing = bytes;
}

std::uint8_t* AllocateBlock(std::size_t bytes) {
  return static_cast<std::uint8_t*>(std::malloc(bytes));
}

void ReleaseBlock(std::uint8_t* block) { std::free(block); }

}  // namespace vortrane
