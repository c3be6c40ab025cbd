// Files on POSIX. Each open file has a slot that remembers its name, so that
// a failure can be reported with it, its position and an input's size, and,
// for an output, the temporary file that stands in for it until it is
// complete.
//
// Every file operation is counted, so that a test can make any one of them
// fail (InjectedFileFault), the same on every side: a seek and a size are
// counted though the slot answers them without a system call. A call that
// only completes the one before it, such as the flags of a file just opened
// or the permissions an output takes over, counts with that one.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/posix/disk_writes.h"
#include "platform/posix/signals_held.h"

namespace vortrane {
namespace {

constexpr int kMaxOpenFiles = 8;
// An output's disk writer is found by its slot.
static_assert(kMaxOpenFiles <= kMaxDiskWriters);
constexpr char kTempSuffix[] = ".XXXXXX";

struct FileSlot {
  int fd = -1;
  ByteString name;
  bool is_output = false;
  // Where the next read or write takes place. An input is read at its own
  // position, so that a seek costs no call to the system.
  std::int64_t position = 0;
  // An input's size, as found when it was opened.
  std::int64_t size = 0;
  // Left by an injected fault: the file seems to end, the disk to be full.
  bool ends_early = false;
  bool disk_full = false;
  // Kept as a plain array so that a signal handler can remove the file.
  char temp_path[kMaxTextLength + sizeof kTempSuffix] = {};
};

FileSlot slots[kMaxOpenFiles];

[[noreturn]] void FailWithErrno(const ByteString& name, const char* action) {
  const char* cause = std::strerror(errno);
  FailOnFile(name, JoinText({action, ": ", cause}));
}

FileSlot& Slot(FileHandle file) { return slots[file]; }

// Hands the disk the output's bytes as they come, where it is long.
void StartWriteback(FileSlot& slot) {
  NoteWritten(static_cast<int>(&slot - slots), slot.fd, slot.position);
}

// Found before the file is opened or created, so that running out of slots
// leaves nothing behind.
FileHandle UnusedSlot(const ByteString& name) {
  for (FileHandle file = 0; file < kMaxOpenFiles; ++file) {
    if (slots[file].fd < 0) return file;
  }
  FailOnFile(name, "too many open files");
}

void TakeSlot(FileHandle file, int fd, const ByteString& name, bool is_output) {
  slots[file].fd = fd;
  slots[file].name = name;
  slots[file].is_output = is_output;
  slots[file].position = 0;
  slots[file].size = 0;
  slots[file].ends_early = false;
  slots[file].disk_full = false;
}

void TakeInput(FileHandle file, int fd, const ByteString& name,
               std::int64_t size) {
  TakeSlot(file, fd, name, false);
  slots[file].size = size;
}

void FreeSlot(FileHandle file) {
  slots[file].fd = -1;
  slots[file].temp_path[0] = '\0';
}

// Sets errno as the system would for a failed call; true when the call is
// the one a test asked to fail.
bool Injected(int error) {
  if (!InjectedFileFault()) return false;
  errno = error;
  return true;
}

// Reads from `offset`. A failing read delivers half of what was asked,
// after which the file seems to end.
ssize_t ReadSome(FileSlot& slot, std::uint8_t* into, std::size_t count,
                 std::int64_t offset) {
  if (slot.ends_early) return 0;
  if (InjectedFileFault()) {
    slot.ends_early = true;
    count /= 2;
  }
  if (count == 0) return 0;
  return pread(slot.fd, into, count, static_cast<off_t>(offset));
}

// A failing write takes half of its bytes, after which the disk is full; a
// write made to change a byte stores its first byte changed and reports that
// one byte written, so that the caller writes the rest as usual.
ssize_t WriteSome(FileSlot& slot, const std::uint8_t* from, std::size_t count) {
  if (!slot.disk_full) {
    switch (InjectedWriteFault()) {
      case WriteFate::kStored:
        break;
      case WriteFate::kFails:
        slot.disk_full = true;
        count /= 2;
        if (count > 0) return write(slot.fd, from, count);
        break;
      case WriteFate::kStoredChanged: {
        const std::uint8_t changed = ChangedByte(from[0]);
        return write(slot.fd, &changed, 1);
      }
    }
  }
  if (slot.disk_full) {
    errno = ENOSPC;
    return -1;
  }
  return write(slot.fd, from, count);
}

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
// system, without passing them through the program, and returns how many it
// copied. It stops short where the system has no such copy between these
// files (EXDEV, EINVAL, ENOSYS, EOPNOTSUPP), where the input ends, and on
// any other failure: the buffer copy that takes over from there then finds
// the end or the failure itself, in the read or the write, and names the
// file it lies in. A copy is faulted as a write is: a failing one takes
// half of its bytes, after which the disk is full; one made to change a
// byte stores its first byte changed.
std::int64_t CopyInTheSystem(FileSlot& from, FileSlot& to, std::int64_t count) {
  std::int64_t done = 0;
  while (done < count && !from.ends_early && !to.disk_full) {
    auto wanted = static_cast<std::size_t>(
        std::min<std::int64_t>(count - done, kDiskWriteStretch));
    switch (InjectedWriteFault()) {
      case WriteFate::kStored:
        break;
      case WriteFate::kFails:
        to.disk_full = true;
        wanted /= 2;
        break;
      case WriteFate::kStoredChanged:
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
    StartWriteback(to);
  }
  return done;
}
#else
std::int64_t CopyInTheSystem(FileSlot&, FileSlot&, std::int64_t) { return 0; }
#endif

unsigned char LowerAscii(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

// Compares at most `count` characters; a name shorter than that must end
// where the other does.
bool SameIgnoringCase(const char* a, const char* b, std::size_t count) {
  for (; count > 0 && *a != '\0' && *b != '\0'; ++a, ++b, --count) {
    if (LowerAscii(*a) != LowerAscii(*b)) return false;
  }
  return count == 0 || *a == *b;
}

// Saves and army files copied from older systems often carry upper-case
// names. Of several names that differ from `name` only in case, the first
// in byte order is taken, so that the choice does not depend on the
// directory's own order.
bool FindCaseVariant(const ByteString& name, ByteString* variant) {
  DIR* dir = opendir(".");
  if (dir == nullptr) return false;
  bool found = false;
  while (const dirent* entry = readdir(dir)) {
    if (!SameIgnoringCase(entry->d_name, name.c_str(), name.size() + 1)) {
      continue;
    }
    if (!found || std::strcmp(entry->d_name, variant->c_str()) < 0) {
      *variant = entry->d_name;
      found = true;
    }
  }
  closedir(dir);
  return found;
}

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

// Whether `fd` is a regular file, and then its size.
bool IsRegularFile(int fd, std::int64_t* size) {
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  *size = status.st_size;
  return true;
}

// A regular file, once known as one, is read as usual. Of the flags it was
// opened with, only O_NONBLOCK is one that F_SETFL changes.
bool ReadsBlockingAgain(int fd) {
  return fcntl(fd, F_SETFL, kInputFlags & ~(O_NONBLOCK | O_CLOEXEC)) == 0;
}

// As ReadsBlockingAgain, for an input whose open must not fail quietly.
void ReadBlockingOrFail(int fd, const ByteString& name) {
  if (ReadsBlockingAgain(fd)) return;
  const int error = errno;
  close(fd);
  errno = error;
  FailWithErrno(name, "cannot open");
}

bool IsRegularFile(const char* name) {
  struct stat status;
  return stat(name, &status) == 0 && S_ISREG(status.st_mode);
}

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

// Whether the output's bytes are on the disk, by the flush made beside the
// run or by one made now; errno tells why not.
bool WaitForFlush(FileHandle file) {
  int error = 0;
  if (!JoinDiskWrites(file, &error)) return fsync(Slot(file).fd) == 0;
  errno = error;
  return error == 0;
}

void SyncDirectory(const ByteString& name) {
  int dir = Injected(EIO) ? -1 : open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) FailWithErrno(name, "cannot open its directory");
  // Some file systems cannot sync a directory; the rename stands anyway.
  if ((Injected(EIO) || fsync(dir) != 0) && errno != EINVAL) {
    close(dir);
    FailWithErrno(name, "cannot flush its directory");
  }
  close(dir);
}

}  // namespace

const ByteString& FileName(FileHandle file) { return Slot(file).name; }

std::vector<ByteString> FindFiles(std::string_view prefix) {
  std::vector<ByteString> names;
  DIR* dir = opendir(".");
  if (dir == nullptr) return names;
  ByteString wanted(prefix);
  while (const dirent* entry = readdir(dir)) {
    if (SameIgnoringCase(entry->d_name, wanted.c_str(), wanted.size()) &&
        IsRegularFile(entry->d_name)) {
      names.emplace_back(entry->d_name);
    }
  }
  closedir(dir);
  return names;
}

bool TryOpenInput(const ByteString& name, FileHandle* file) {
  const FileHandle unused = UnusedSlot(name);
  int fd = OpenByName(name);
  if (fd < 0) return false;
  std::int64_t size = 0;
  if (!IsRegularFile(fd, &size) || !ReadsBlockingAgain(fd)) {
    close(fd);
    return false;
  }
  TakeInput(unused, fd, name, size);
  *file = unused;
  return true;
}

bool OpenIfPresent(const ByteString& name, FileHandle* file) {
  const FileHandle unused = UnusedSlot(name);
  int fd = Injected(EIO) ? -1 : open(name.c_str(), kInputFlags);
  if (fd < 0 && errno == ENOENT) return false;
  if (fd < 0) FailWithErrno(name, "cannot open");
  std::int64_t size = 0;
  if (!IsRegularFile(fd, &size)) {
    close(fd);
    return false;
  }
  ReadBlockingOrFail(fd, name);
  TakeInput(unused, fd, name, size);
  *file = unused;
  return true;
}

FileHandle OpenInput(const ByteString& name) {
  const FileHandle file = UnusedSlot(name);
  int fd = OpenByName(name);
  if (fd < 0) FailWithErrno(name, "cannot open");
  std::int64_t size = 0;
  if (!IsRegularFile(fd, &size)) {
    close(fd);
    FailOnFile(name, "is not a regular file");
  }
  ReadBlockingOrFail(fd, name);
  TakeInput(file, fd, name, size);
  return file;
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
  int fd = Slot(file).fd;
  ByteString name = Slot(file).name;
  FreeSlot(file);
  if (close(fd) != 0 || Injected(EIO)) FailWithErrno(name, "cannot close");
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
      TakeSlot(file, fd, name, true);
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
    StartWriteback(Slot(file));
  }
}

std::int64_t OutputPosition(FileHandle file) { return Slot(file).position; }

void CopyFileBytes(FileHandle from, FileHandle to, std::int64_t count,
                   std::uint8_t* buffer, std::size_t buffer_size) {
  const std::int64_t copied = CopyInTheSystem(Slot(from), Slot(to), count);
  CopyThroughBuffer(from, to, count - copied, buffer, buffer_size);
}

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

namespace {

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

}  // namespace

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

void EnterDirectory(const ByteString& directory) {
  if (chdir(directory.c_str()) != 0) {
    FailWithErrno(directory, "cannot change into");
  }
}

void DiscardUnfinishedOutputs() {
  for (FileSlot& slot : slots) {
    if (slot.temp_path[0] == '\0') continue;
    if (slot.fd >= 0) close(slot.fd);
    unlink(slot.temp_path);
    slot.fd = -1;
    slot.temp_path[0] = '\0';
  }
}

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
