// The count of file operations through which a test makes one of them fail.
// The count is shared by every platform's file layer, so that the same
// operation fails on each.
#include "platform/internal.h"
#include "platform/platform.h"

namespace vortrane {
namespace {

std::uint32_t failing_operation = 0;
std::uint32_t counted_operations = 0;

}  // namespace

void SetFailingFileOperationForTesting(std::uint32_t n) {
  failing_operation = n;
  counted_operations = 0;
}

std::uint32_t CountedFileOperationsForTesting() { return counted_operations; }

bool InjectedFileFault() {
  ++counted_operations;
  return counted_operations == failing_operation;
}

}  // namespace vortrane
