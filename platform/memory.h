// The interface of memory: the blocks a run allocates for the bytes of a
// save, how much it can have, and the end of a run that has too little.
#ifndef VORTRANE_PLATFORM_MEMORY_H_
#define VORTRANE_PLATFORM_MEMORY_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vortrane {

// The largest block that can be allocated now, capped to 32 bits.
std::uint32_t LargestFreeBlock();
// Returns nullptr when the memory is not there.
std::uint8_t* AllocateBlock(std::size_t bytes);
void ReleaseBlock(std::uint8_t* block);

// Ends the run for lack of memory, with the trouble exit code: removes
// every output not committed, puts the terminal back and writes `line`, a
// fixed text, where warnings go, and before a console is chosen to
// standard error, without taking any memory. An object that cannot be
// allocated ends the run so by itself, with a line that says whether files
// were written.
[[noreturn]] void EndForLackOfMemory(std::string_view line);

}  // namespace vortrane

#endif  // VORTRANE_PLATFORM_MEMORY_H_
