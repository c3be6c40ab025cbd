// The files the benchmarks read: random bytes with a few tags, savefiles of
// the usual arrangement, and their temporary directory. They are written in
// chunks, so that this process stays small and the children it starts do
// not inherit a large resident set.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench.h"

namespace vortrane::bench {
namespace {

// Writes the benchmarks' input to disk and holds small file helpers that other parts share.
// WriteScanFile and WriteSavefile open a Writer and alternate PutRandom with tags or army records,
// using the Writer's running byte count to place the next piece. Both start a new RandomBytes from
// the same seed, so equal arguments give equal files. Failures while writing or reading throw
// through Stop, while SizeOf returns -1 and RemoveTree ignores them.
constexpr std::size_t kChunk = 1 << 20;
// A lower bound: ArmyRecord adds whole lines until it is reached, which ends at 12011 bytes.
constexpr std::int64_t kArmyDataSize = 12000;
// run_bench.cc expects this count from extract and grep, so its own constant must change with this
// one.
constexpr int kArmies = 4;

// Call it straight after the failed call, while errno still holds the reason.
[[noreturn]] void Stop(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Owns the descriptor and counts the bytes written. Pass it by reference: a copy would close the
// same descriptor again.
class Writer {
 public:
  explicit Writer(const std::string& path) : path_(path) {
    fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) Stop("cannot create " + path);
  }
  ~Writer() { close(fd_); }
  void Put(const std::uint8_t* bytes, std::size_t count) {
    // write may take just part of the bytes, so the loop goes on from where it stopped.
    while (count > 0) {
      ssize_t done = write(fd_, bytes, count);
      if (done <= 0) Stop("cannot write " + path_);
      bytes += done;
      count -= static_cast<std::size_t>(done);
      written_ += done;
    }
  }
  void Put(const std::string& bytes) {
    Put(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  std::int64_t written() const { return written_; }

 private:
  std::string path_;
  int fd_ = -1;
  std::int64_t written_ = 0;
};

// splitmix64: fast, and the same bytes on every run.
class RandomBytes {
 public:
  void Fill(std::uint8_t* out, std::size_t count) {
    for (std::size_t i = 0; i < count; i += 8) {
      std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
      z ^= z >> 31;
      // The last word is cut to what is left: a count of 10 copies 8 bytes, then 2.
      std::memcpy(out + i, &z, count - i < 8 ? count - i : 8);
    }
    // No "RM" anywhere, across chunks too: the tags are the only ones.
    for (std::size_t i = 0; i < count; ++i) {
      if (out[i] == 'M' && previous_ == 'R') out[i] = 'm';
      previous_ = out[i];
    }
  }

 private:
  std::uint64_t state_ = 20240611;
  std::uint8_t previous_ = 0;
};

// A count of zero or less writes nothing.
void PutRandom(Writer& out, RandomBytes& random, std::int64_t count) {
  std::vector<std::uint8_t> chunk(kChunk);
  while (count > 0) {
    const std::size_t now = count < static_cast<std::int64_t>(kChunk)
                                ? static_cast<std::size_t>(count)
                                : kChunk;
    random.Fill(chunk.data(), now);
    out.Put(chunk.data(), now);
    count -= static_cast<std::int64_t>(now);
  }
}

std::string ArmyRecord(int number) {
  std::string data = "[MERCA";
  while (static_cast<std::int64_t>(data.size()) < kArmyDataSize) {
    data += "\tsoldier\t" + std::to_string(data.size()) + "\t100\t7\r\n";
  }
  // The length covers the text without the eight-byte header, low byte first: 12011 is 0x2EEB,
  // stored as EB 2E. The text must stay below 65536 bytes.
  const auto length = static_cast<std::uint16_t>(data.size());
  std::string record = "RMY";
  record += static_cast<char>('0' + number);
  record += static_cast<char>(length & 0xFF);
  record += static_cast<char>(length >> 8);
  record += std::string(2, '\0');
  return record + data;
}

}  // namespace

// The goals look benchmarks up by names built with this, so both sides must keep using it. 1.5 MiB
// gives "1536KiB", and 0 gives "0MiB".
std::string SizeName(std::int64_t bytes) {
  if (bytes % kMiB == 0) return std::to_string(bytes / kMiB) + "MiB";
  if (bytes % kKiB == 0) return std::to_string(bytes / kKiB) + "KiB";
  return std::to_string(bytes) + "B";
}

std::string MakeTempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base ? base : "/tmp") +
                        "/vortrane-bench-XXXXXX";
  // mkdtemp replaces the Xs in place, so pattern then holds the real path.
  if (mkdtemp(pattern.data()) == nullptr) Stop("cannot make " + pattern);
  return pattern;
}

void RemoveTree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

void WriteScanFile(const std::string& path, std::int64_t size, int tags) {
  Writer out(path);
  RandomBytes random;
  for (int tag = 1; tag <= tags; ++tag) {
    // Offsets come from the whole size, so rounding does not add up: 65536 bytes with 8 tags put
    // the first at 7281 and the second at 14563, after 7279 more random bytes.
    PutRandom(out, random, size * tag / (tags + 1) - out.written());
    out.Put("RMY");
  }
  PutRandom(out, random, size - out.written());
}

void WriteSavefile(const std::string& path, std::int64_t size) {
  Writer out(path);
  RandomBytes random;
  PutRandom(out, random, size / 2);
  for (int number = 1; number <= kArmies; ++number) {
    // Later records start at even offsets. In a 1 MiB save the first ends at 536307, so one zero
    // byte moves the second to 536308.
    if (number > 1 && out.written() % 2 != 0) out.Put(std::string(1, '\0'));
    out.Put(ArmyRecord(number));
  }
  if (out.written() % 2 != 0) out.Put(std::string(1, '\0'));
  out.Put("M");
  PutRandom(out, random, size - out.written());
}

void WriteTextFile(const std::string& path, const std::string& text) {
  Writer out(path);
  out.Put(text);
}

// Build relies on the -1 to tell that the army files have not been extracted yet.
std::int64_t SizeOf(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 ? status.st_size : -1;
}

void ReadThrough(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Stop("cannot open " + path);
  std::vector<std::uint8_t> chunk(kChunk);
  while (read(fd, chunk.data(), chunk.size()) > 0) {
  }
  close(fd);
}

}  // namespace vortrane::bench
