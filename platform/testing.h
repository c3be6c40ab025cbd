// The seams through which tests, fuzz targets and benchmarks reach into the
// platform layer: the faults they inject into file operations and
// allocations, the actions they run inside an open or a commit, as another
// program would, and the end of the program as an exception. Nothing the
// tool itself runs includes this header.
#ifndef VORTRANE_PLATFORM_TESTING_H_
#define VORTRANE_PLATFORM_TESTING_H_

#include <cstdint>
#include <functional>

#include "platform/text.h"

namespace vortrane {

// What EndProgram throws, once SetEndProgramThrowsForTesting(true) has been
// called, instead of ending the process: for harnesses that run the
// program's procedures many times in one process. Every file is closed
// before it is thrown.
struct ProgramEnded {
  int code;
};
void SetEndProgramThrowsForTesting(bool throws);

// --- Memory ----------------------------------------------------------------

// Makes LargestFreeBlock report `bytes`; 0 restores the real query.
void SetLargestFreeBlockForTesting(std::uint32_t bytes);
// Makes the n-th allocation from now on fail: of a block, which AllocateBlock
// then does not deliver, or of any object the program makes, a string or a
// table, which then ends the run for lack of memory as it would when the
// memory is not there. 0 makes none fail. Each call starts the count afresh.
void SetFailingAllocationForTesting(std::uint32_t n);
// The allocations counted since the last call above.
std::uint32_t CountedAllocationsForTesting();

// --- Files -----------------------------------------------------------------

// What SetFailingFileOperationForTesting makes of the operation it picks.
enum class FileFault {
  // Fails as the operating system would fail it: an open, create, size,
  // seek, close, flush or rename reports an I/O error, a read delivers part
  // of what was asked and then finds the file at its end, a write or a
  // copy between files takes part of its bytes and then finds the disk
  // full.
  kFails,
  // Where the operation is a write or a copy between files, it reports
  // success but stores the first of its bytes changed, as a failing disk or
  // cable may; any other operation goes through unharmed.
  kChangesAByte,
};
// Makes the n-th file operation from now on suffer `fault`. 0 makes none
// fail. Each call starts the count afresh.
void SetFailingFileOperationForTesting(std::uint32_t n,
                                       FileFault fault = FileFault::kFails);
// The file operations counted since the last call above.
std::uint32_t CountedFileOperationsForTesting();
// The two moments of each OpenInput at which a test's action runs: before
// it looks for the file, and once it has opened and checked it, before
// anything is read.
enum class OpenMoment { kBefore, kOpened };
// Makes `action` run with the name at both moments of each OpenInput, as
// another program that replaces the file or writes it anew just then
// would; an empty one runs nothing.
void SetInputOpenActionForTesting(
    std::function<void(const ByteString& name, OpenMoment moment)> action);
// The moments of each commit at which a test's action runs: once the
// output is flushed, before it takes the name (CommitReplacement and
// CommitOutputAsNew); and once a replacement has taken it, before what it
// swapped out is compared.
enum class CommitMoment { kBefore, kSwapped };
// Makes `action` run with the name replaced at both moments, as another
// program that writes the file just then would; an empty one runs nothing.
void SetCommitActionForTesting(
    std::function<void(const ByteString& name, CommitMoment moment)> action);

}  // namespace vortrane

#endif  // VORTRANE_PLATFORM_TESTING_H_
