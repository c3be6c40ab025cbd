// Outputs on POSIX, which no failure may leave half written: each is
// written to a temporary file beside its name, which the commit flushes
// and renames over the name, and then flushes the directory that holds
// the new name. Until then an earlier file of that name stays as it was.
//
// The run holds an flock on each temporary file until it is renamed or
// removed, so that a run that clears away the leftovers of runs killed
// before removes only those that no lock holds.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "platform/internal.h"
#include "platform/posix/disk_writes.h"
#include "platform/posix/files.h"
#include "platform/posix/signals_held.h"
#include "platform/text.h"

namespace vortrane {
namespace {

// Tries at a temporary file that a run clearing away leftovers took from
// under this one, each with a name of its own.
constexpr int kTempFileAttempts = 100;

// The mode of a new file: what the user's umask leaves of 0666. In the
// browser's in-memory file system there is no user, and the umask that
// emscripten starts with, 0777, would leave every new file unreadable.
mode_t NewFileMode() {
#ifdef __EMSCRIPTEN__
  return 0666;
#else
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
#endif
}

// An output that replaces a regular file keeps that file's permissions, as
// an editor that saves in place does; a new file gets the usual ones.
bool SetOutputMode(int fd, const ByteString& name) {
  struct stat replaced;
  if (lstat(name.c_str(), &replaced) != 0) {
    if (errno != ENOENT) return false;
    return fchmod(fd, NewFileMode()) == 0;
  }
  const mode_t mode = S_ISREG(replaced.st_mode)
                          ? replaced.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO)
                          : NewFileMode();
  return fchmod(fd, mode) == 0;
}

// Whether the file open as `fd` is still the one named `path`; where
// another file has the name, or none, errno is ENOENT.
bool StillNamed(int fd, const char* path) {
  struct stat open_file;
  struct stat named;
  if (fstat(fd, &open_file) != 0 || lstat(path, &named) != 0) return false;
  if (open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino) {
    return true;
  }
  errno = ENOENT;
  return false;
}

// Locks the temporary file `path` just made, open as `fd`, through a
// descriptor of its own, `*lock_fd`, which outlives the one written to.
// The file appears before its lock, so a run clearing away leftovers may
// lock it first and remove it: false then, with errno EWOULDBLOCK or
// ENOENT. On a file system without flock the file goes without a lock, and
// no such run removes it.
bool LockTempFile(int fd, const char* path, int* lock_fd) {
  *lock_fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (*lock_fd < 0) return false;
  if (flock(*lock_fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return false;
    close(*lock_fd);
    *lock_fd = -1;
    return true;
  }
  return StillNamed(fd, path);
}

// Creates and locks the temporary file of `name`, named in `path`; returns
// its descriptor, or -1 with errno set. A file taken from under it is the
// taker's to remove, and another name is tried; one that fails otherwise
// is removed. The prefix stands before the file's own name, behind the
// directories of a path such as a link's target gives.
int CreateTempFile(const ByteString& name, char (&path)[kTempPathSize],
                   int* lock_fd) {
  const std::size_t base = name.rfind('/') + 1;
  for (int attempt = 0; attempt < kTempFileAttempts; ++attempt) {
    std::snprintf(path, sizeof path, "%.*s%.*s%s%s", static_cast<int>(base),
                  name.c_str(), static_cast<int>(kTemporaryPrefix.size()),
                  kTemporaryPrefix.data(), name.c_str() + base, kTempSuffix);
    const int fd = mkostemp(path, O_CLOEXEC);
    if (fd < 0 || LockTempFile(fd, path, lock_fd)) return fd;
    const int error = errno;
    const bool taken = error == EWOULDBLOCK || error == ENOENT;
    // The run that took the lock may not come to removing the file.
    if (StillNamed(fd, path)) unlink(path);
    close(fd);
    if (*lock_fd >= 0) close(*lock_fd);
    errno = error;
    if (!taken) return -1;
  }
  return -1;
}

// A temporary file whose lock this run takes is one that no run holds. It
// is removed under the lock, so that a run that has only just made it and
// locks it next finds it gone, and makes another (CreateTempFile).
void RemoveIfUnlocked(const ByteString& name) {
  const int fd =
      open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0 && StillNamed(fd, name.c_str())) {
    unlink(name.c_str());
  }
  close(fd);
}

// A write, as a test may have asked it to suffer (FaultedWrite).
ssize_t WriteSome(FileSlot& slot, const std::uint8_t* from, std::size_t count) {
  if (FaultedWrite(slot.faults, &count) == WriteFate::kStoredChanged) {
    const std::uint8_t changed = ChangedByte(from[0]);
    return write(slot.fd, &changed, 1);
  }
  if (count == 0) {
    errno = ENOSPC;
    return -1;
  }
  return write(slot.fd, from, count);
}

// Whether the output's bytes are on the disk, by the flush made beside the
// run or by one made now; errno tells why not.
bool WaitForFlush(FileHandle file) {
  int error = 0;
  if (!JoinDiskWrites(file, &error)) return fsync(Slot(file).fd) == 0;
  errno = error;
  return error == 0;
}

}  // namespace

// Gives up the lock of an output whose temporary file is renamed or gone.
void Unlock(FileSlot& slot) {
  if (slot.lock_fd >= 0) close(slot.lock_fd);
  slot.lock_fd = -1;
}

// A write the system took but could not store shows up here at the latest.
void FinishWriting(FileHandle file) {
  FileSlot& slot = Slot(file);
  const bool flushed = WaitForFlush(file);
  if (Injected(EIO) || !flushed) {
    FailWithErrno(slot.name, "cannot write");
  }
  struct stat status;
  if (fstat(slot.fd, &status) != 0) FailWithErrno(slot.name, "cannot write");
  slot.identity = IdentityOf(status);
  const int closed = close(slot.fd);
  slot.fd = -1;
  if (closed != 0 || Injected(EIO)) FailWithErrno(slot.name, "cannot write");
}

// The directory is the current one, or the one the path names, such as
// that of the file a symbolic link leads to. A failure says that the file
// is in place.
void SyncDirectory(const ByteString& name) {
  const std::size_t slash = name.rfind('/');
  const ByteString holder =
      slash == ByteString::npos ? "." : name.substr(0, slash + 1);
  int dir = Injected(EIO)
                ? -1
                : open(holder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) FailWithErrno(name, kWrittenButNotFlushed);
  // Some file systems cannot sync a directory; the rename stands anyway.
  if ((Injected(EIO) || fsync(dir) != 0) && errno != EINVAL) {
    const int error = errno;
    close(dir);
    errno = error;
    FailWithErrno(name, kWrittenButNotFlushed);
  }
  close(dir);
}

void StartWriteback(FileHandle output) {
  NoteWritten(output, Slot(output).fd, Slot(output).position);
}

FileHandle CreateOutput(const ByteString& name) {
  const FileHandle file = UnusedSlot(name);
  char temp_path[kTempPathSize];
  int fd = -1;
  {
    // A signal that ends the run must find the temporary file recorded, so
    // that it removes it.
    const SignalsHeld held;
    int lock_fd = -1;
    fd = Injected(EIO) ? -1 : CreateTempFile(name, temp_path, &lock_fd);
    // Recorded before the name is copied, which may find no memory.
    if (fd >= 0) {
      std::memcpy(Slot(file).temp_path, temp_path, sizeof temp_path);
      Slot(file).lock_fd = lock_fd;
      TakeSlot(file, fd, name);
    }
  }
  if (fd < 0) FailWithErrno(name, "cannot create");
  if (Injected(EIO) || !SetOutputMode(fd, name)) {
    FailWithErrno(name, "cannot create");
  }
  return file;
}

void WriteBlock(FileHandle file, const std::uint8_t* from, std::size_t count) {
  while (count > 0) {
    ssize_t written = WriteSome(Slot(file), from, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = ENOSPC;
      FailWithErrno(Slot(file).name, "cannot write");
    }
    from += written;
    count -= static_cast<std::size_t>(written);
    Slot(file).position += written;
    StartWriteback(file);
  }
}

std::int64_t OutputPosition(FileHandle file) { return Slot(file).position; }

void StartFlush(FileHandle file) { NoteAllWritten(file, Slot(file).position); }

FileHandle OpenUnfinishedOutput(FileHandle output) {
  const ByteString name = Slot(output).name;
  const FileHandle file = UnusedSlot(name);
  int fd =
      Injected(EIO) ? -1 : open(Slot(output).temp_path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) FailWithErrno(name, "cannot read back");
  struct stat status;
  if (fstat(fd, &status) != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    FailWithErrno(name, "cannot read back");
  }
  TakeInput(file, fd, name, IdentityOf(status));
  return file;
}

FileState EndCommit(FileHandle file, const ByteString& name) {
  FileSlot& slot = Slot(file);
  NoteCommitted(name);
  Unlock(slot);
  const FileState placed{true, slot.identity};
  FreeSlot(file);
  SyncDirectory(name);
  return placed;
}

FileState CommitOutput(FileHandle file) {
  FinishWriting(file);
  FileSlot& slot = Slot(file);
  if (Injected(EIO) || rename(slot.temp_path, slot.name.c_str()) != 0) {
    FailWithErrno(slot.name, "cannot replace");
  }
  const ByteString name = slot.name;
  return EndCommit(file, name);
}

void TakeModeAndTime(FileHandle output, FileHandle from) {
  struct stat source;
  if (Injected(EIO) || fstat(Slot(from).fd, &source) != 0 ||
      fchmod(Slot(output).fd, source.st_mode & 07777) != 0) {
    FailWithErrno(Slot(output).name, "cannot write");
  }
  const struct timespec times[2] = {source.st_atim, source.st_mtim};
  if (futimens(Slot(output).fd, times) != 0) {
    FailWithErrno(Slot(output).name, "cannot write");
  }
}

void DiscardOutput(FileHandle file) {
  FinishWriting(file);
  FileSlot& slot = Slot(file);
  if (unlink(slot.temp_path) != 0) {
    FailWithErrno(slot.name, "cannot remove its temporary file");
  }
  Unlock(slot);
  // The rename of a commit would fail on a directory of the output's name.
  struct stat status;
  if (stat(slot.name.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
    errno = EISDIR;
    FailWithErrno(slot.name, "cannot replace");
  }
  FreeSlot(file);
}

void DiscardUnfinishedOutputs() {
  for (FileHandle file = 0; file < kMaxOpenFiles; ++file) {
    FileSlot& slot = Slot(file);
    if (slot.temp_path[0] == '\0') continue;
    if (slot.fd >= 0) close(slot.fd);
    unlink(slot.temp_path);
    Unlock(slot);
    slot.fd = -1;
    slot.temp_path[0] = '\0';
  }
}

void RemoveLeftoverOutputs() {
  for (const ByteString& name : FindFiles(kTemporaryPrefix)) {
    if (IsTemporaryName(name)) RemoveIfUnlocked(name);
  }
}

}  // namespace vortrane
