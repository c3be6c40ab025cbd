// The current directory on POSIX: the files a search finds in it, the name
// that stands in for one differing only in letter case, and the change
// into another directory.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"
#include "platform/internal.h"
#include "platform/posix/files.h"
#include "platform/process.h"
#include "platform/text.h"

namespace vortrane {
namespace {

// Compares at most `count` characters; a name shorter than that must end
// where the other does.
bool SameIgnoringCase(const char* a, const char* b, std::size_t count) {
  for (; count > 0 && *a != '\0' && *b != '\0'; ++a, ++b, --count) {
    if (LowerAscii(*a) != LowerAscii(*b)) return false;
  }
  return count == 0 || *a == *b;
}

bool IsRegularFile(const char* name) {
  struct stat status;
  return stat(name, &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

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

// As OpenByName looks: another name only where the exact one is missing.
ByteString NameOnDisk(const ByteString& name) {
  struct stat status;
  ByteString variant;
  if (stat(name.c_str(), &status) != 0 && errno == ENOENT &&
      FindCaseVariant(name, &variant)) {
    return variant;
  }
  return name;
}

std::vector<ByteString> FindEntries(std::string_view prefix) {
  std::vector<ByteString> names;
  DIR* dir = opendir(".");
  if (dir == nullptr) return names;
  ByteString wanted(prefix);
  while (const dirent* entry = readdir(dir)) {
    if (SameIgnoringCase(entry->d_name, wanted.c_str(), wanted.size())) {
      names.emplace_back(entry->d_name);
    }
  }
  closedir(dir);
  return names;
}

std::vector<ByteString> FindFiles(std::string_view prefix) {
  std::vector<ByteString> names = FindEntries(prefix);
  std::erase_if(names, [](const ByteString& name) {
    return !IsRegularFile(name.c_str());
  });
  return names;
}

void EnterDirectory(const ByteString& directory) {
  if (chdir(directory.c_str()) != 0) {
    FailWithErrno(directory, "cannot change into");
  }
}

}  // namespace vortrane
