// The fuzz targets' scratch directory and file access.
#include "fuzz/scratch.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace vortrane {
namespace {

std::string scratch_dir;

void RemoveScratchDirectory() {
  std::error_code ignored;
  std::filesystem::current_path("/", ignored);
  std::filesystem::remove_all(scratch_dir, ignored);
}

// Every run flushes its outputs to the disk; in memory that costs nothing.
std::string MakeScratchDirectory() {
  for (const char* parent : {"/dev/shm", "/tmp"}) {
    std::string path = std::string(parent) + "/vortrane-fuzz-XXXXXX";
    if (mkdtemp(path.data()) != nullptr) return path;
  }
  std::abort();
}

}  // namespace

void EnterScratchDirectory() {
  if (!scratch_dir.empty()) return;
  scratch_dir = MakeScratchDirectory();
  std::filesystem::current_path(scratch_dir);
  std::atexit(RemoveScratchDirectory);
  int null_fd = open("/dev/null", O_WRONLY);
  if (null_fd < 0 || dup2(null_fd, STDOUT_FILENO) < 0) std::abort();
  close(null_fd);
}

// Plain system calls: streams cost more than the run they feed.
void PutFile(const std::string& name, std::string_view bytes) {
  const int fd =
      open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) std::abort();
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t now = write(fd, bytes.data() + done, bytes.size() - done);
    if (now <= 0) std::abort();
    done += static_cast<std::size_t>(now);
  }
  if (close(fd) != 0) std::abort();
}

bool FileHolds(const std::string& name, std::string_view bytes) {
  const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat status;
  if (fstat(fd, &status) != 0) std::abort();
  bool same = static_cast<std::size_t>(status.st_size) == bytes.size();
  // Compared a chunk at a time, so that no copy of the file is made. The
  // reads stop at the size found, with no further one to find the end.
  static char chunk[1 << 16];
  for (std::size_t done = 0; same && done < bytes.size();) {
    const ssize_t now = read(fd, chunk, sizeof chunk);
    if (now < 0) std::abort();
    same = now > 0;
    const auto count = static_cast<std::size_t>(now);
    same = same && done + count <= bytes.size() &&
           std::memcmp(chunk, bytes.data() + done, count) == 0;
    done += count;
  }
  close(fd);
  return same;
}

void Names(std::vector<std::string>* names) {
  names->clear();
  DIR* dir = opendir(".");
  if (dir == nullptr) std::abort();
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names->emplace_back(name);
  }
  closedir(dir);
  std::sort(names->begin(), names->end());
}

}  // namespace vortrane
