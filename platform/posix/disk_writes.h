// The disk's writes of a long output, made beside the run: for the POSIX
// file layer, which tells them how far it has written each output.
#ifndef VORTRANE_PLATFORM_POSIX_DISK_WRITES_H_
#define VORTRANE_PLATFORM_POSIX_DISK_WRITES_H_

#include <cstdint>

namespace vortrane {

// The stretch of an output whose writes to the disk are started at once,
// and the most bytes one copy between files is asked for, so that the
// disk's writes start as the copy goes on.
constexpr std::int64_t kDiskWriteStretch = std::int64_t{8} << 20;
// Outputs that can have their disk's writes made beside the run at once:
// one for each file the file layer can hold open.
constexpr int kMaxDiskWriters = 8;

// Output `output` (below kMaxDiskWriters), open as `fd`, now holds
// `written` bytes. Once they pass one stretch, a thread of its own starts
// the disk's writes of each stretch as the run writes on, where the system
// has such threads.
void NoteWritten(int output, int fd, std::int64_t written);
// The output holds all its `written` bytes: the thread flushes it while the
// run goes on.
void NoteAllWritten(int output, std::int64_t written);
// Waits for the thread's flush of the output; false where no thread wrote
// it, which leaves the flush to the caller; else `error` is the flush's
// errno, 0 where it succeeded.
bool JoinDiskWrites(int output, int* error);

}  // namespace vortrane

#endif  // VORTRANE_PLATFORM_POSIX_DISK_WRITES_H_
