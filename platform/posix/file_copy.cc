// The copy from an input to an output on POSIX. On Linux the system copies
// between the two files itself, without the bytes passing through the
// program; what it leaves, and everything elsewhere, passes through the
// caller's buffer.
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/files.h"
#include "platform/internal.h"
#include "platform/posix/disk_writes.h"
#include "platform/posix/files.h"

namespace vortrane {
namespace {

#ifdef __linux__
// Copies the input's next byte to the output changed, as a failing disk
// may store it; false where there is no byte to copy or it cannot be
// written, which the buffer copy that follows then finds itself.
bool CopyByteChanged(FileSlot& from, FileSlot& to) {
  std::uint8_t byte = 0;
  if (pread(from.fd, &byte, 1, static_cast<off_t>(from.position)) != 1) {
    return false;
  }
  const std::uint8_t changed = ChangedByte(byte);
  if (write(to.fd, &changed, 1) != 1) return false;
  ++from.position;
  ++to.position;
  return true;
}

// Copies up to `count` bytes between the files' positions inside the
// system, and returns how many it copied. It stops short where the system
// has no such copy between these files (EXDEV, EINVAL, ENOSYS,
// EOPNOTSUPP), where the input ends, and on any other failure: the buffer
// copy that takes over from there then finds the end or the failure
// itself, in the read or the write, and names the file it lies in. A copy
// suffers an injected fault as a write does (FaultedWrite).
std::int64_t CopyInTheSystem(FileHandle input, FileHandle output,
                             std::int64_t count) {
  FileSlot& from = Slot(input);
  FileSlot& to = Slot(output);
  std::int64_t done = 0;
  while (done < count && !from.faults.ends_early && !to.faults.disk_full) {
    auto wanted = static_cast<std::size_t>(
        std::min<std::int64_t>(count - done, kDiskWriteStretch));
    if (FaultedWrite(to.faults, &wanted) == WriteFate::kStoredChanged) {
      if (!CopyByteChanged(from, to)) return done;
      ++done;
      continue;
    }
    if (wanted == 0) break;
    auto from_offset = static_cast<off_t>(from.position);
    const ssize_t copied =
        copy_file_range(from.fd, &from_offset, to.fd, nullptr, wanted, 0);
    if (copied < 0 && errno == EINTR) continue;
    if (copied <= 0) break;
    done += copied;
    from.position += copied;
    to.position += copied;
    StartWriteback(output);
  }
  return done;
}
#else
std::int64_t CopyInTheSystem(FileHandle, FileHandle, std::int64_t) { return 0; }
#endif

}  // namespace

void CopyFileBytes(FileHandle from, FileHandle to, std::int64_t count,
                   std::uint8_t* buffer, std::size_t buffer_size) {
  const std::int64_t copied = CopyInTheSystem(from, to, count);
  CopyThroughBuffer(from, to, count - copied, buffer, buffer_size);
}

}  // namespace vortrane
