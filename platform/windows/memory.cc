// The free memory on Windows. The free memory of a modern system dwarfs
// what the program asks for; the physical memory free stands for its
// largest block.
#include <windows.h>

#include <cstdint>

#include "platform/internal.h"

namespace vortrane {

std::uint64_t AvailableMemory() {
  MEMORYSTATUSEX status;
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return 0;
  return status.ullAvailPhys;
}

}  // namespace vortrane
