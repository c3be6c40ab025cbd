// Memory, the same on every side: blocks come from the C++ heap, and the
// free memory query gives the system's figure, capped to the 32 bits of
// its interface, unless a test has put a figure of its own in its place.
//
// The program's own operator new takes every object from the same heap,
// so that a test can make any allocation fail, and so that one the heap
// refuses ends the run with a line instead of an exception: an exception
// needs memory of its own to be thrown, and where there is none the
// process aborts. The nothrow forms deliver nothing instead, and the
// operators delete give the memory back to the heap it came from.
#include "platform/memory.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>

#include "platform/internal.h"
#include "platform/testing.h"

namespace vortrane {
namespace {

std::uint32_t free_block_for_testing = 0;
std::uint32_t failing_allocation = 0;
// Objects may be allocated on any thread.
std::atomic<std::uint32_t> counted_allocations = 0;

// Counts one allocation; true when a test has asked for this one to fail.
bool InjectedAllocationFault() {
  const std::uint32_t count = ++counted_allocations;
  return failing_allocation != 0 && count == failing_allocation;
}

// An object of no size is still one of its own.
void* TakeFromHeap(std::size_t bytes) {
  return InjectedAllocationFault() ? nullptr
                                   : std::malloc(bytes > 0 ? bytes : 1);
}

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

void SetFailingAllocationForTesting(std::uint32_t n) {
  failing_allocation = n;
  counted_allocations = 0;
}

std::uint32_t CountedAllocationsForTesting() { return counted_allocations; }

std::uint8_t* AllocateBlock(std::size_t bytes) {
  return static_cast<std::uint8_t*>(TakeFromHeap(bytes));
}

void ReleaseBlock(std::uint8_t* block) { std::free(block); }

}  // namespace vortrane

void* operator new(std::size_t bytes) {
  void* object = vortrane::TakeFromHeap(bytes);
  if (object == nullptr) vortrane::EndForFailedAllocation();
  return object;
}

void* operator new[](std::size_t bytes) { return ::operator new(bytes); }

void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
  return vortrane::TakeFromHeap(bytes);
}

void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
  return vortrane::TakeFromHeap(bytes);
}

void operator delete(void* object) noexcept { std::free(object); }
void operator delete[](void* object) noexcept { std::free(object); }
void operator delete(void* object, std::size_t) noexcept { std::free(object); }
void operator delete[](void* object, std::size_t) noexcept {
  std::free(object);
}
void operator delete(void* object, const std::nothrow_t&) noexcept {
  std::free(object);
}
void operator delete[](void* object, const std::nothrow_t&) noexcept {
  std::free(object);
}
