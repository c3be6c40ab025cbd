// Memory on POSIX. The free memory of a modern system dwarfs what the
// program asks for; the query keeps the 32-bit range of its interface.
#include <unistd.h>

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
  long pages = sysconf(_SC_AVPHYS_PAGES);
  long page_size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return 0;
  std::uint64_t bytes = static_cast<std::uint64_t>(pages) *
                        static_cast<std::uint64_t>(page_size);
  constexpr std::uint64_t kCap = std::numeric_limits<std::uint32_t>::max();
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
