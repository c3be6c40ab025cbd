// Where an input stands on POSIX: the directory entry that leads to the open
// file, told by the file's identity so that it is the entry OpenInput took,
// the name asked for or one in other letter case; the file a symbolic link
// there leads to; and the file's count of hard links.
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/internal.h"
#include "platform/posix/files.h"
#include "platform/text.h"

namespace vortrane {
namespace {

// Whether `name`, links followed, is the file `open` describes.
bool LeadsTo(const ByteString& name, const struct stat& open) {
  struct stat status;
  return stat(name.c_str(), &status) == 0 && status.st_dev == open.st_dev &&
         status.st_ino == open.st_ino;
}

bool FindOpenedName(const ByteString& asked, const struct stat& open,
                    ByteString* name) {
  if (LeadsTo(asked, open)) {
    *name = asked;
    return true;
  }
  return FindCaseVariant(asked, name) && LeadsTo(*name, open);
}

// The path of the file at the end of the links from `name`.
ByteString LinkTarget(const ByteString& name, const struct stat& open) {
  char resolved[PATH_MAX];
  if (realpath(name.c_str(), resolved) == nullptr) {
    FailWithErrno(name, "cannot follow its link");
  }
  const ByteString target = resolved;
  if (target.size() > kMaxTextLength) FailOnLongLinkTarget(name);
  if (!LeadsTo(target, open)) {
    FailOnFile(name, "was moved or replaced while the run read it");
  }
  return target;
}

}  // namespace

InputPlace PlaceOfInput(FileHandle file) {
  const FileSlot& slot = Slot(file);
  struct stat open;
  if (Injected(EIO) || fstat(slot.fd, &open) != 0) {
    FailWithErrno(slot.name, "cannot find where it stands");
  }
  InputPlace place;
  if (!FindOpenedName(slot.name, open, &place.name)) {
    FailOnFile(slot.name, "was moved or replaced while the run read it");
  }
  struct stat entry;
  if (lstat(place.name.c_str(), &entry) != 0) {
    FailWithErrno(place.name, "cannot find where it stands");
  }
  place.target =
      S_ISLNK(entry.st_mode) ? LinkTarget(place.name, open) : place.name;
  place.links = static_cast<std::uint32_t>(open.st_nlink);
  return place;
}

}  // namespace vortrane
