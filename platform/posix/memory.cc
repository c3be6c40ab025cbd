// The free memory on POSIX. The free memory of a modern system dwarfs what
// the program asks for; the physical memory free stands for its largest
// block.
#include <unistd.h>

#include <cstdint>

#include "platform/internal.h"

namespace vortrane {

std::uint64_t AvailableMemory() {
  long pages = sysconf(_SC_AVPHYS_PAGES);
  long page_size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return 0;
  return static_cast<std::uint64_t>(pages) *
         static_cast<std::uint64_t>(page_size);
}

}  // namespace vortrane
