// The table of open files on POSIX: the slot of each, found by its handle,
// and the failure that names a file by the name its slot holds.
#include <unistd.h>

#include <cstring>

#include "platform/files.h"
#include "platform/internal.h"
#include "platform/posix/disk_writes.h"
#include "platform/posix/files.h"
#include "platform/text.h"

namespace vortrane {
namespace {

// An output's disk writer is found by its slot.
static_assert(kMaxOpenFiles <= kMaxDiskWriters);

FileSlot slots[kMaxOpenFiles];

}  // namespace

FileSlot& Slot(FileHandle file) { return slots[file]; }

FileHandle UnusedSlot(const ByteString& name) {
  for (FileHandle file = 0; file < kMaxOpenFiles; ++file) {
    if (slots[file].fd < 0) return file;
  }
  FailOnFile(name, "too many open files");
}

void TakeSlot(FileHandle file, int fd, const ByteString& name) {
  slots[file].fd = fd;
  slots[file].name = name;
  slots[file].position = 0;
  slots[file].size = 0;
  slots[file].opened_as.reset();
  slots[file].identity = {};
  slots[file].replaces.reset();
  slots[file].faults = {};
}

void TakeInput(FileHandle file, int fd, const ByteString& name,
               const FileIdentity& identity) {
  TakeSlot(file, fd, name);
  slots[file].size = identity.size;
  slots[file].identity = identity;
}

void FreeSlot(FileHandle file) {
  slots[file].fd = -1;
  slots[file].temp_path[0] = '\0';
}

FileState StateWhenOpened(FileHandle file) {
  return {true, slots[file].identity};
}

void FailWithErrno(const ByteString& name, const char* action) {
  const char* cause = std::strerror(errno);
  FailOnFile(name, JoinText({action, ": ", cause}));
}

const ByteString& FileName(FileHandle file) { return Slot(file).name; }

void CloseEveryFile() {
  // A flush of an output the run gave up is waited for, not reported.
  int ignored = 0;
  for (FileHandle file = 0; file < kMaxOpenFiles; ++file) {
    JoinDiskWrites(file, &ignored);
  }
  for (FileSlot& slot : slots) {
    if (slot.fd >= 0) close(slot.fd);
    slot.fd = -1;
  }
}

}  // namespace vortrane
