// The fuzz targets' scratch directory and file access.
#include "fuzz/scratch.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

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
  scratch_dir = MakeScratchDirectory();
  std::filesystem::current_path(scratch_dir);
  std::atexit(RemoveScratchDirectory);
  int null_fd = open("/dev/null", O_WRONLY);
  if (null_fd < 0 || dup2(null_fd, STDOUT_FILENO) < 0) std::abort();
  close(null_fd);
}

void ClearDirectory() {
  for (const std::string& name : Names()) std::remove(name.c_str());
}

void PutFile(const std::string& name, std::string_view bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.good()) std::abort();
}

bool GetFile(const std::string& name, std::string* bytes) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), {});
  return true;
}

std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace vortrane
