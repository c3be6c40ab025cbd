// Outputs on POSIX that take the place of a file another program may
// write, and names given only where none stands.
//
// On Linux a replacement first takes a name of its own, the set-aside
// name, and is then exchanged with the file it replaces in one step
// (renameat2 with RENAME_EXCHANGE): what it swapped out is compared with
// the state the run read, removed where it is that state, and swapped back
// where it is not. Until it is removed it stands under the set-aside name,
// which no clearing of leftovers removes, so that a run killed at any
// moment loses nothing; the next run keeps it. Where the file system has
// no such exchange, the name is checked right before a plain rename; in
// the browser's in-memory files, which no other program writes, the rename
// is a plain one.
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/files.h"
#include "platform/internal.h"
#include "platform/posix/files.h"
#include "platform/posix/signals_held.h"
#include "platform/testing.h"
#include "platform/text.h"

namespace vortrane {
namespace {

// Not kTemporaryPrefix, whose files the clearing of leftovers removes.
constexpr std::string_view kSetAsidePrefix = ".vortrane.old.";
// What the set-aside name takes over from the temporary file's: a dot and
// the six characters that make it the run's own.
constexpr std::size_t kUniqueTail = sizeof kTempSuffix - 1;

// The path of the file `name` stands for: the regular file a symbolic link
// leads to, where it leads to one; else `name`, so that a link to a FIFO, a
// device or nothing is itself replaced, and nothing but a file is written.
ByteString ReplacedPath(const ByteString& name) {
  struct stat entry;
  struct stat target;
  if (lstat(name.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode) ||
      stat(name.c_str(), &target) != 0 || !S_ISREG(target.st_mode)) {
    return name;
  }
  char resolved[PATH_MAX];
  if (realpath(name.c_str(), resolved) == nullptr) {
    FailWithErrno(name, "cannot follow its link");
  }
  if (std::strlen(resolved) > kMaxTextLength) FailOnLongLinkTarget(name);
  return resolved;
}

bool IsDirectoryEntry(const ByteString& path) {
  struct stat entry;
  return lstat(path.c_str(), &entry) == 0 && S_ISDIR(entry.st_mode);
}

// Links `to` to the file at `from` and removes `from`, or where the file
// system makes no links, renames it without replacing; returns 0, or the
// error: EEXIST where an entry has the name. The browser's files, and file
// systems without either, are checked by name right before the rename.
int PutUnderNewName(const char* from, const char* to) {
  if (Injected(EIO)) return EIO;
  if (link(from, to) == 0) return unlink(from) == 0 ? 0 : errno;
  if (errno != EPERM && errno != EMLINK && errno != ENOSYS &&
      errno != EOPNOTSUPP) {
    return errno;
  }
#ifdef __linux__
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
  struct stat entry;
  if (lstat(to, &entry) == 0) return EEXIST;
  return rename(from, to) == 0 ? 0 : errno;
}

#ifndef __EMSCRIPTEN__
// Takes no memory, so that no failure to allocate can come between an
// exchange and its end.
FileState EntryState(const char* path) {
  struct stat entry;
  if (lstat(path, &entry) != 0) return {};
  return {true, IdentityOf(entry)};
}

// Ends a replacement that did not take the name: its own file is gone.
Replacement NotPlaced(FileHandle file, ByteString set_aside) {
  FileSlot& slot = Slot(file);
  Unlock(slot);
  const ByteString name = slot.name;
  FreeSlot(file);
  SyncDirectory(name);
  return {false, std::move(set_aside)};
}

// Where the name cannot be exchanged: the check stands right before the
// rename, one system call before it.
Replacement ReplaceAfterCheck(FileHandle file, const char* from) {
  FileSlot& slot = Slot(file);
  const ByteString name = slot.name;
  if (EntryState(name.c_str()) != *slot.replaces) {
    unlink(from);
    return NotPlaced(file, "");
  }
  if (Injected(EIO) || rename(from, name.c_str()) != 0) {
    FailWithErrno(name, "cannot replace");
  }
  return {true, ""};
}
#endif

#ifdef __linux__
// At most so many times is the name given back to what another program
// wrote into it while the run swapped files; one that writes it without
// end keeps its last write aside.
constexpr int kMostSwapsBack = 8;

// A lock on the file about to be swapped out, so that a run clearing away
// leftovers leaves it where it is set aside. Where another program holds a
// lock on it, that lock keeps it as well; where it cannot be locked at all,
// the replacement goes on without.
int LockReplacedFile(const ByteString& name) {
  const int fd =
      open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return -1;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool Exchange(const char* a, const char* b) {
  return renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE) == 0;
}

// Gives the name back what another program put there, `aside` holding it
// and the name `placed`: each swap brings back what the name held, and
// where that is not what the swap before had put there, the program wrote
// the name meanwhile, and what it wrote, the newest, takes the name in
// turn. Returns the state of what `aside` holds in the end: `placed`, or
// an earlier write of the other program's.
FileState SwapBackNewest(const char* aside, const char* name, FileState placed,
                         const ByteString& reported) {
  for (int swap = 0;; ++swap) {
    RunCommitAction(reported, CommitMoment::kSwapped);
    const FileState moving = EntryState(aside);
    if (!Exchange(aside, name)) FailWithErrno(reported, "cannot put back");
    const FileState came_back = EntryState(aside);
    if (came_back == placed || swap == kMostSwapsBack) return came_back;
    placed = moving;
  }
}

// The output stands under `aside`, the name holds what the run read, or
// not. Returns the outcome; errno EINVAL where the file system exchanges no
// names, which the caller then checks by name instead.
bool ExchangeWithRead(FileHandle file, const char* aside, Replacement* done) {
  FileSlot& slot = Slot(file);
  const char* name = slot.name.c_str();
  if (!slot.replaces->present) {
    if (renameat2(AT_FDCWD, aside, AT_FDCWD, name, RENAME_NOREPLACE) == 0) {
      slot.temp_path[0] = '\0';
      *done = {true, ""};
    } else if (errno == EEXIST) {
      unlink(aside);
      *done = NotPlaced(file, "");
    } else {
      return false;
    }
    return true;
  }
  if (!Exchange(aside, name)) {
    if (errno != ENOENT) return false;
    unlink(aside);  // the name was removed meanwhile
    *done = NotPlaced(file, "");
    return true;
  }
  slot.temp_path[0] = '\0';  // what stands there now is not the run's
  RunCommitAction(slot.name, CommitMoment::kSwapped);
  if (EntryState(aside) == *slot.replaces) {
    if (unlink(aside) != 0) FailWithErrno(slot.name, "cannot replace");
    *done = {true, ""};
    return true;
  }
  const FileState own{true, slot.identity};
  if (SwapBackNewest(aside, name, own, slot.name) == own) {
    unlink(aside);
    *done = NotPlaced(file, "");
  } else {
    *done = NotPlaced(file, aside);
  }
  return true;
}

Replacement Replace(FileHandle file) {
  FileSlot& slot = Slot(file);
  const ByteString name = slot.name;
  const std::size_t base = name.rfind('/') + 1;
  const std::string temp = slot.temp_path;
  const ByteString aside =
      JoinText({name.substr(0, base), kSetAsidePrefix, name.substr(base),
                temp.substr(temp.size() - kUniqueTail)});
  if (Injected(EIO)) FailWithErrno(name, "cannot replace");
  {
    // A signal that ends the run must find the output under the name it
    // has, so that it removes it.
    const SignalsHeld held;
    if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, aside.c_str(),
                  RENAME_NOREPLACE) != 0) {
      if (errno != EINVAL && errno != ENOSYS) {
        FailWithErrno(name, "cannot replace");
      }
      return ReplaceAfterCheck(file, temp.c_str());
    }
    std::snprintf(slot.temp_path, sizeof slot.temp_path, "%s", aside.c_str());
  }
  const int lock = slot.replaces->present ? LockReplacedFile(name) : -1;
  Replacement done;
  bool exchanged = false;
  {
    const SignalsHeld held;
    exchanged = ExchangeWithRead(file, aside.c_str(), &done);
  }
  const int error = errno;
  if (lock >= 0) close(lock);
  if (exchanged) return done;
  if (error != EINVAL) {
    errno = error;
    FailWithErrno(name, "cannot replace");
  }
  return ReplaceAfterCheck(file, aside.c_str());
}
#elif defined(__EMSCRIPTEN__)
// In the browser no other program writes the files.
Replacement Replace(FileHandle file) {
  FileSlot& slot = Slot(file);
  if (Injected(EIO) || rename(slot.temp_path, slot.name.c_str()) != 0) {
    FailWithErrno(slot.name, "cannot replace");
  }
  return {true, ""};
}
#else
Replacement Replace(FileHandle file) {
  return ReplaceAfterCheck(file, Slot(file).temp_path);
}
#endif

}  // namespace

FileHandle CreateReplacement(const ByteString& name, const FileState& read) {
  const ByteString path = ReplacedPath(name);
  if (IsDirectoryEntry(path)) {
    errno = EISDIR;
    FailWithErrno(name, "cannot replace");
  }
  const FileHandle file = CreateOutput(path);
  Slot(file).replaces = read;
  return file;
}

Replacement CommitReplacement(FileHandle file) {
  FinishWriting(file);
  RunCommitAction(Slot(file).name, CommitMoment::kBefore);
  const Replacement done = Replace(file);
  if (done.placed) EndCommit(file, Slot(file).name);
  return done;
}

bool CommitOutputAsNew(FileHandle file, const ByteString& name) {
  FileSlot& slot = Slot(file);
  if (slot.fd >= 0) FinishWriting(file);
  RunCommitAction(name, CommitMoment::kBefore);
  const int error = PutUnderNewName(slot.temp_path, name.c_str());
  if (error == EEXIST) return false;
  if (error != 0) {
    errno = error;
    FailWithErrno(name, "cannot create");
  }
  EndCommit(file, name);
  return true;
}

bool MoveToNewName(const ByteString& from, const ByteString& to) {
  const int error = PutUnderNewName(from.c_str(), to.c_str());
  if (error == EEXIST) return false;
  if (error != 0) {
    errno = error;
    FailWithErrno(to, "cannot create");
  }
  SyncDirectory(to);
  return true;
}

// A set-aside file that a run still going holds is locked. Only a regular
// file is one a run set aside: a link or anything else under such a name
// is left alone.
std::vector<SetAsideFile> FindAbandonedSetAsideFiles() {
  std::vector<SetAsideFile> abandoned;
  for (const ByteString& path : FindEntries(kSetAsidePrefix)) {
    if (!path.starts_with(kSetAsidePrefix) ||
        path.size() <= kSetAsidePrefix.size() + kUniqueTail) {
      continue;
    }
    const int fd =
        open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) continue;
    struct stat status;
    const bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    if (!regular || held) continue;
    abandoned.push_back(
        {path,
         path.substr(kSetAsidePrefix.size(),
                     path.size() - kSetAsidePrefix.size() - kUniqueTail)});
  }
  return abandoned;
}

void RemoveSetAsideFile(const SetAsideFile& file) {
  if (Injected(EIO) || unlink(file.path.c_str()) != 0) {
    FailWithErrno(file.path, "cannot remove");
  }
}

}  // namespace vortrane
