// What the parts of the POSIX file layer share. Each open file has a slot
// that remembers its name, so that a failure can be reported with it, its
// position and an input's size, and, for an output, the temporary file that
// stands in for it until it is complete.
//
// Every file operation is counted, so that a test can make any one of them
// fail (InjectedFileFault), the same on every side: a seek and a size are
// counted though the slot answers them without a system call. A call that
// only completes the one before it, such as the flags of a file just opened
// or the permissions an output takes over, counts with that one.
#ifndef VORTRANE_PLATFORM_POSIX_FILES_H_
#define VORTRANE_PLATFORM_POSIX_FILES_H_

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <optional>

#include "platform/files.h"
#include "platform/internal.h"
#include "platform/text.h"

namespace vortrane {

constexpr int kMaxOpenFiles = 8;
// What mkostemp replaces with characters of its own choice.
constexpr char kTempSuffix[] = ".XXXXXX";
constexpr std::size_t kTempPathSize =
    kTemporaryPrefix.size() + kMaxTextLength + sizeof kTempSuffix;

struct FileSlot {
  int fd = -1;
  ByteString name;
  // Where the next read or write takes place. An input is read at its own
  // position, so that a seek costs no call to the system.
  std::int64_t position = 0;
  // An input's size, as found when it was opened.
  std::int64_t size = 0;
  // What an input opened by OpenInput was when it was opened.
  std::optional<FileIdentity> opened_as;
  FileFaults faults;
  // Kept as a plain array so that a signal handler can remove the file.
  char temp_path[kTempPathSize] = {};
  // An output's lock on its temporary file, held through a descriptor of
  // its own until the file is renamed or removed; -1 where the file system
  // has no flock.
  int lock_fd = -1;
  // An input's state as it was opened; an output's once it is flushed.
  FileIdentity identity;
  // What a replacement may take the place of: the state the run read
  // under its name (CreateReplacement).
  std::optional<FileState> replaces;
};

inline FileIdentity IdentityOf(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev),
          static_cast<std::uint64_t>(status.st_ino), status.st_size,
          status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
}

FileSlot& Slot(FileHandle file);
// Found before the file is opened or created, so that running out of slots
// leaves nothing behind.
FileHandle UnusedSlot(const ByteString& name);
void TakeSlot(FileHandle file, int fd, const ByteString& name);
void TakeInput(FileHandle file, int fd, const ByteString& name,
               const FileIdentity& identity);
// The slot's descriptor is the caller's to close.
void FreeSlot(FileHandle file);

[[noreturn]] void FailWithErrno(const ByteString& name, const char* action);

// Sets errno as the system would for a failed call; true when the call is
// the one a test asked to fail.
inline bool Injected(int error) {
  if (!InjectedFileFault()) return false;
  errno = error;
  return true;
}

// The name in the current directory that differs from `name` only in
// letter case; false where there is none.
bool FindCaseVariant(const ByteString& name, ByteString* variant);

// Hands the disk the output's bytes as they come, where it is long.
void StartWriteback(FileHandle output);

// Flushes and closes an output's temporary file, and notes what the flush
// left as the output's identity.
void FinishWriting(FileHandle file);
// Gives up the lock of an output whose temporary file is renamed or gone.
void Unlock(FileSlot& slot);
// Flushes the directory that holds `name`, which is in place already.
void SyncDirectory(const ByteString& name);
// Ends the commit of an output now in place under `name`.
FileState EndCommit(FileHandle file, const ByteString& name);

}  // namespace vortrane

#endif  // VORTRANE_PLATFORM_POSIX_FILES_H_
