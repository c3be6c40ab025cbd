// The copy from an input to an output on Windows, which has no call that
// copies a stretch of one open file into another: the bytes pass through
// the caller's buffer.
#include "platform/files.h"
#include "platform/internal.h"

namespace vortrane {

void CopyFileBytes(FileHandle from, FileHandle to, std::int64_t count,
                   std::uint8_t* buffer, std::size_t buffer_size) {
  CopyThroughBuffer(from, to, count, buffer, buffer_size);
}

}  // namespace vortrane
