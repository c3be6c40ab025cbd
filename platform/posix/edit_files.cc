// The files of an edit on POSIX: the directory of the run's own that the
// editor's text lies in, made by mkdtemp, which gives it mode 0700, and the
// removal of it and of a file the run put in place.
#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/internal.h"
#include "platform/posix/files.h"
#include "platform/text.h"

namespace vortrane {
namespace {

constexpr std::string_view kRandomPart = "XXXXXX";

// The names in the directory, but for . and ..; read whole before any is
// removed, as readdir need not show a directory changed under it.
std::vector<ByteString> EntriesOf(const ByteString& directory) {
  std::vector<ByteString> names;
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(dir);
  return names;
}

}  // namespace

ByteString CreatePrivateDirectory(std::string_view prefix) {
  ByteString name = JoinText({prefix, kRandomPart});
  if (Injected(EIO) || mkdtemp(name.data()) == nullptr) {
    FailWithErrno(name, "cannot create");
  }
  return name;
}

// An editor's swap or backup file is removed with the text; a directory
// it made goes only where it is empty.
ByteString RemovePrivateDirectory(const ByteString& name) {
  if (Injected(EIO)) return std::strerror(errno);
  for (const ByteString& entry : EntriesOf(name)) {
    const ByteString path = name + "/" + entry;
    if (unlink(path.c_str()) != 0) rmdir(path.c_str());
  }
  return rmdir(name.c_str()) == 0 ? "" : std::strerror(errno);
}

ByteString RemoveFile(const ByteString& name) {
  if (Injected(EIO) || unlink(name.c_str()) != 0) return std::strerror(errno);
  return "";
}

}  // namespace vortrane
