// Inputs on POSIX: a file opened by its name, or by one that differs only
// in letter case, taken only where it is a regular file, with the identity
// that tells its states apart, and read at the position its slot holds.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"
#include "platform/internal.h"
#include "platform/posix/files.h"
#include "platform/text.h"

namespace vortrane {
namespace {

// Without O_NONBLOCK the open of a FIFO in a file's place would wait for a
// writer before the file could be refused.
constexpr int kInputFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;

// Opens `name`, or the name that differs from it only in case; returns -1
// with errno set when neither can be opened.
int OpenByName(const ByteString& name) {
  if (Injected(EIO)) return -1;
  int fd = open(name.c_str(), kInputFlags);
  if (fd >= 0 || errno != ENOENT) return fd;
  ByteString variant;
  if (!FindCaseVariant(name, &variant)) {
    errno = ENOENT;
    return -1;
  }
  return open(variant.c_str(), kInputFlags);
}

// Whether `fd` is a regular file, and then its identity, which holds its
// size; false with errno set where it cannot be examined.
bool Examine(int fd, bool* regular, FileIdentity* identity) {
  struct stat status;
  if (fstat(fd, &status) != 0) return false;
  *regular = S_ISREG(status.st_mode);
  *identity = IdentityOf(status);
  return true;
}

bool IsRegularFile(int fd, FileIdentity* identity) {
  bool regular = false;
  return Examine(fd, &regular, identity) && regular;
}

// Closes an input that fails as it is opened, and ends the run naming it.
[[noreturn]] void FailToOpen(int fd, const ByteString& name) {
  const int error = errno;
  close(fd);
  errno = error;
  FailWithErrno(name, "cannot open");
}

// A regular file, once known as one, is read as usual. Of the flags it was
// opened with, only O_NONBLOCK is one that F_SETFL changes.
bool ReadsBlockingAgain(int fd) {
  return fcntl(fd, F_SETFL, kInputFlags & ~(O_NONBLOCK | O_CLOEXEC)) == 0;
}

// As ReadsBlockingAgain, for an input whose open must not fail quietly.
void ReadBlockingOrFail(int fd, const ByteString& name) {
  if (!ReadsBlockingAgain(fd)) FailToOpen(fd, name);
}

// Reads from `offset`. A failing read delivers half of what was asked,
// after which the file seems to end.
ssize_t ReadSome(FileSlot& slot, std::uint8_t* into, std::size_t count,
                 std::int64_t offset) {
  count = FaultedReadCount(slot.faults, count);
  if (count == 0) return 0;
  return pread(slot.fd, into, count, static_cast<off_t>(offset));
}

}  // namespace

bool TryOpenInput(const ByteString& name, FileHandle* file) {
  const FileHandle unused = UnusedSlot(name);
  int fd = OpenByName(name);
  if (fd < 0) return false;
  FileIdentity identity;
  if (!IsRegularFile(fd, &identity) || !ReadsBlockingAgain(fd)) {
    close(fd);
    return false;
  }
  TakeInput(unused, fd, name, identity);
  *file = unused;
  return true;
}

ByteString WhyInputWillNotOpen(const ByteString& name) {
  const int fd = OpenByName(name);
  if (fd < 0) return JoinText({"cannot open: ", std::strerror(errno)});
  bool regular = false;
  FileIdentity identity;
  const bool examined = Examine(fd, &regular, &identity);
  const int error = errno;
  close(fd);
  if (!examined) return JoinText({"cannot open: ", std::strerror(error)});
  return regular ? ByteString() : ByteString("is not a regular file");
}

bool OpenIfPresent(const ByteString& name, FileHandle* file) {
  const FileHandle unused = UnusedSlot(name);
  int fd = Injected(EIO) ? -1 : open(name.c_str(), kInputFlags);
  if (fd < 0 && errno == ENOENT) return false;
  if (fd < 0) FailWithErrno(name, "cannot open");
  bool regular = false;
  FileIdentity identity;
  if (!Examine(fd, &regular, &identity)) FailToOpen(fd, name);
  if (!regular) {
    close(fd);
    return false;
  }
  ReadBlockingOrFail(fd, name);
  TakeInput(unused, fd, name, identity);
  *file = unused;
  return true;
}

// O_NOFOLLOW refuses a link with ELOOP; a FIFO opens without waiting and
// is turned down as any other entry that is no regular file.
bool OpenOtherRegularFile(const ByteString& name, FileHandle other,
                          FileHandle* file) {
  const FileHandle unused = UnusedSlot(name);
  int fd = Injected(EIO) ? -1 : open(name.c_str(), kInputFlags | O_NOFOLLOW);
  if (fd < 0 && (errno == ENOENT || errno == ELOOP)) return false;
  if (fd < 0) FailWithErrno(name, "cannot open");
  bool regular = false;
  FileIdentity identity;
  if (!Examine(fd, &regular, &identity)) FailToOpen(fd, name);
  const bool theirs = other != kNoFile &&
                      identity.volume == Slot(other).identity.volume &&
                      identity.file == Slot(other).identity.file;
  if (!regular || theirs) {
    close(fd);
    return false;
  }
  ReadBlockingOrFail(fd, name);
  TakeInput(unused, fd, name, identity);
  *file = unused;
  return true;
}

CalendarTime LocalTimeWritten(FileHandle file) {
  const auto written = static_cast<time_t>(Slot(file).identity.written_seconds);
  struct tm local;
  if (localtime_r(&written, &local) == nullptr) return {};
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
          local.tm_min};
}

// As the replacement takes the name: a link to a regular file stands for
// that file, any other link for itself.
FileState StateOfName(const ByteString& name) {
  struct stat status;
  if (stat(name.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
    return {true, IdentityOf(status)};
  }
  if (lstat(name.c_str(), &status) == 0) return {true, IdentityOf(status)};
  return {};
}

FileHandle OpenInput(const ByteString& name) {
  BeginInputOpen(name);
  const FileHandle file = UnusedSlot(name);
  int fd = OpenByName(name);
  if (fd < 0) FailWithErrno(name, "cannot open");
  bool regular = false;
  FileIdentity identity;
  if (!Examine(fd, &regular, &identity)) FailToOpen(fd, name);
  if (!regular) {
    close(fd);
    FailOnFile(name, "is not a regular file");
  }
  ReadBlockingOrFail(fd, name);
  TakeInput(file, fd, name, identity);
  Slot(file).opened_as = identity;
  CheckInputIdentity(name, identity);
  return file;
}

void CheckNotWrittenSinceOpen(FileHandle file) {
  const FileSlot& slot = Slot(file);
  struct stat status;
  if (slot.opened_as && fstat(slot.fd, &status) == 0 &&
      IdentityOf(status) != *slot.opened_as) {
    FailOnChangedInput(slot.name);
  }
}

std::int64_t FileSize(FileHandle file) {
  if (Injected(EIO)) FailWithErrno(Slot(file).name, "cannot read its size");
  return Slot(file).size;
}

void SetPosition(FileHandle file, std::int64_t offset) {
  if (offset < 0) errno = EINVAL;
  if (Injected(EIO) || offset < 0) {
    FailWithErrno(Slot(file).name, "cannot set the position");
  }
  Slot(file).position = offset;
}

std::size_t ReadBlock(FileHandle file, std::uint8_t* into, std::size_t count) {
  FileSlot& slot = Slot(file);
  std::size_t done = 0;
  while (done < count) {
    ssize_t got = ReadSome(slot, into + done, count - done, slot.position);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) FailWithErrno(slot.name, "cannot read");
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
    slot.position += got;
  }
  return done;
}

std::size_t TryReadAt(FileHandle file, std::int64_t offset, std::uint8_t* into,
                      std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t got = ReadSome(Slot(file), into + done, count - done,
                           offset + static_cast<std::int64_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

void CloseFile(FileHandle file) {
  CheckNotWrittenSinceOpen(file);
  int fd = Slot(file).fd;
  ByteString name = Slot(file).name;
  FreeSlot(file);
  if (close(fd) != 0 || Injected(EIO)) FailWithErrno(name, "cannot close");
}

}  // namespace vortrane
