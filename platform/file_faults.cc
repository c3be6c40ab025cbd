// The count of file operations through which a test makes one of them fail.
// The count is shared by every platform's file layer, so that the same
// operation fails on each.
#include "platform/internal.h"
#include "platform/platform.h"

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

WriteFate InjectedWriteFault() {
  if (!IsPickedOperation()) return WriteFate::kStored;
  return failing_fault == FileFault::kFails ? WriteFate::kFails
                                            : WriteFate::kStoredChanged;
}

}  // namespace vortrane
