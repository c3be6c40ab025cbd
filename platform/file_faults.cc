// The count of file operations through which a test makes one of them
// fail, and what the fault does to a read or a write. Both are shared by
// every platform's file layer, so that the same operation fails the same
// way on each.
#include "platform/internal.h"
#include "platform/testing.h"

namespace vortrane {
namespace {

std::uint32_t failing_operation = 0;
FileFault failing_fault = FileFault::kFails;
std::uint32_t counted_operations = 0;

// Counts one file operation; true when it is the one a test picked.
bool IsPickedOperation() {
  ++counted_operations;
  return counted_operations == failing_operation;
}

}  // namespace

void SetFailingFileOperationForTesting(std::uint32_t n, FileFault fault) {
  failing_operation = n;
  failing_fault = fault;
  counted_operations = 0;
}

std::uint32_t CountedFileOperationsForTesting() { return counted_operations; }

bool InjectedFileFault() {
  return IsPickedOperation() && failing_fault == FileFault::kFails;
}

std::size_t FaultedReadCount(FileFaults& faults, std::size_t count) {
  if (faults.ends_early) return 0;
  if (InjectedFileFault()) {
    faults.ends_early = true;
    count /= 2;
  }
  return count;
}

WriteFate FaultedWrite(FileFaults& faults, std::size_t* count) {
  if (faults.disk_full) {
    *count = 0;
    return WriteFate::kFails;
  }
  if (!IsPickedOperation()) return WriteFate::kStored;
  if (failing_fault == FileFault::kChangesAByte) {
    return WriteFate::kStoredChanged;
  }
  faults.disk_full = true;
  *count /= 2;
  return WriteFate::kFails;
}

}  // namespace vortrane
