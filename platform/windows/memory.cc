// Memory on Windows. The free memory of a modern system dwarfs what the
// program asks for; the query keeps the 32-bit range of its interface.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <limits>

#include "platform/platform.h"

namespace vortrane {
namespace {

std::uint32_t free_block_for_testing = 0;

}  // namespace

std::uint32_t LargestFreeBlock() {
  if (free_block_for_testing != 0) return free_block_for_testing;
  MEMORYSTATUSEX status;
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return 0;
  constexpr std::uint64_t kCap = std::numeric_limits<std::uint32_t>::max();
  const std::uint64_t bytes = status.ullAvailPhys;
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
