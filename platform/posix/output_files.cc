// Outputs on POSIX, which no failure may leave half written: each is
// written to a temporary file beside its name, which the commit flushes
// and renames over the name, and then flushes the directory that holds
// the new name. Until then an earlier file of that name stays as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/posix/disk_writes.h"
#include "platform/posix/files.h"
#include "platform/posix/signals_held.h"

namespace vortrane {
namespace {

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

// Flushes and closes an output's temporary file: a write the system took
// but could not store shows up here at the latest.
void FinishWriting(FileHandle file) {
  FileSlot& slot = Slot(file);
  const bool flushed = WaitForFlush(file);
  if (Injected(EIO) || !flushed) {
    FailWithErrno(slot.name, "cannot write");
  }
  const int closed = close(slot.fd);
  slot.fd = -1;
  if (closed != 0 || Injected(EIO)) FailWithErrno(slot.name, "cannot write");
}

// The directory that holds `name`: the current one, or the one its path
// names, such as that of the file a symbolic link leads to.
void SyncDirectory(const ByteString& name) {
  const std::size_t slash = name.rfind('/');
  const ByteString holder =
      slash == ByteString::npos ? "." : name.substr(0, slash + 1);
  int dir = Injected(EIO)
                ? -1
                : open(holder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) FailWithErrno(name, "cannot open its directory");
  // Some file systems cannot sync a directory; the rename stands anyway.
  if ((Injected(EIO) || fsync(dir) != 0) && errno != EINVAL) {
    close(dir);
    FailWithErrno(name, "cannot flush its directory");
  }
  close(dir);
}

}  // namespace

void StartWriteback(FileHandle output) {
  NoteWritten(output, Slot(output).fd, Slot(output).position);
}

FileHandle CreateOutput(const ByteString& name) {
  const FileHandle file = UnusedSlot(name);
  char temp_path[sizeof FileSlot::temp_path];
  std::snprintf(temp_path, sizeof temp_path, "%s%s", name.c_str(), kTempSuffix);
  int fd = -1;
  {
    // A signal that ends the run must find the temporary file recorded, so
    // that it removes it.
    const SignalsHeld held;
    fd = Injected(EIO) ? -1 : mkostemp(temp_path, O_CLOEXEC);
    if (fd >= 0) {
      TakeSlot(file, fd, name);
      std::memcpy(Slot(file).temp_path, temp_path, sizeof temp_path);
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
  TakeInput(file, fd, name, status.st_size);
  return file;
}

void CommitOutput(FileHandle file) {
  FinishWriting(file);
  FileSlot& slot = Slot(file);
  if (Injected(EIO) || rename(slot.temp_path, slot.name.c_str()) != 0) {
    FailWithErrno(slot.name, "cannot replace");
  }
  ByteString name = slot.name;
  FreeSlot(file);
  SyncDirectory(name);
}

void DiscardOutput(FileHandle file) {
  FinishWriting(file);
  FileSlot& slot = Slot(file);
  if (unlink(slot.temp_path) != 0) {
    FailWithErrno(slot.name, "cannot remove its temporary file");
  }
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
    slot.fd = -1;
    slot.temp_path[0] = '\0';
  }
}

}  // namespace vortrane
