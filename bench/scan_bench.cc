// The scanner beside its floor and a plain in-memory search, over generated
// files of every planned size: ScanFile with the program's own hooks; read()
// calls through a window of the same size; memmem over the bytes already in
// memory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "armies/armies.h"
#include "bench/bench.h"
#include "platform/text.h"
#include "scanner/scanner.h"

namespace vortrane::bench {
namespace {

// The number of tags WriteScanFile is asked for in each file; ScanFile and memmem must both find
// exactly this many in a pass.
constexpr int kTags = 8;

void ScanWithProgramHooks(benchmark::State& state, const std::string& path,
                          std::int64_t size) {
  for (auto _ : state) {
    // The scanner takes its input, pattern and hooks from globals. The count starts from zero in
    // each iteration, because the check after the loop expects the tags of one pass, not a sum
    // over passes.
    EntryCount = 0;
    ScanInputName = path;
    ScanPattern = ByteString(ArmyTag);
    ByteHook = MatchStep;
    MatchHook = RecordMatch;
    ScanFile();
  }
  if (EntryCount != kTags) Fail("ScanFile missed tags in " + path);
  state.SetBytesProcessed(state.iterations() * size);
}

void ReadFloor(benchmark::State& state, const std::string& path,
               std::int64_t size) {
  // The reads below start at byte 1, so the buffer needs room for at least kScanWindowData + 1
  // bytes.
  std::vector<std::uint8_t> window(kScanBufferSize);
  std::int64_t total = 0;
  for (auto _ : state) {
    total = 0;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ssize_t got;
    // End of file (0) and an error (-1) both end the loop. A failed open ends it too, since read()
    // refuses descriptor -1; the short total then fails the check below.
    while ((got = read(fd, window.data() + 1, kScanWindowData)) > 0)
      total += got;
    close(fd);
  }
  if (total != size) Fail("read() fell short on " + path);
  state.SetBytesProcessed(state.iterations() * size);
}

std::vector<char> Load(const std::string& path, std::int64_t size) {
  std::vector<char> bytes(static_cast<std::size_t>(size));
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::size_t done = 0;
  ssize_t got;
  // read() may return fewer bytes than asked, so each call continues at done.
  while (done < bytes.size() &&
         (got = read(fd, bytes.data() + done, bytes.size() - done)) > 0) {
    done += static_cast<std::size_t>(got);
  }
  close(fd);
  if (done != bytes.size()) Fail("cannot load " + path);
  return bytes;
}

void SearchInMemory(benchmark::State& state, const std::string& path,
                    std::int64_t size) {
  // Loaded before the loop, so the disk and the copy stay outside the measured time.
  const std::vector<char> bytes = Load(path, size);
  int found = 0;
  for (auto _ : state) {
    found = 0;
    const char* at = bytes.data();
    const char* end = at + bytes.size();
    while ((at = static_cast<const char*>(
                memmem(at, static_cast<std::size_t>(end - at), "RMY", 3)))) {
      ++found;
      // A match at offset 10 resumes the search at 13. With fewer than three bytes left, memmem
      // returns null and the loop ends.
      at += 3;
    }
    benchmark::DoNotOptimize(found);
  }
  if (found != kTags) Fail("memmem missed tags in " + path);
  state.SetBytesProcessed(state.iterations() * size);
}

}  // namespace

void RegisterScanBenchmarks(const Plan& plan) {
  for (std::int64_t size : plan.scan_sizes) {
    const std::string path = plan.dir + "/scan-" + SizeName(size);
    WriteScanFile(path, size, kTags);
    ReadThrough(path);
    const std::string suffix = "/" + SizeName(size);
    using Body = void (*)(benchmark::State&, const std::string&, std::int64_t);
    const std::pair<const char*, Body> kinds[] = {
        {"scan/ScanFile", ScanWithProgramHooks},
        {"scan/read_floor", ReadFloor},
        {"scan/memmem", SearchInMemory}};
    for (const auto& [name, body] : kinds) {
      auto* b = benchmark::RegisterBenchmark(
          (std::string(name) + suffix).c_str(), body, path, size);
      // Wall time, so that waiting inside read() counts and not CPU time alone.
      b->Unit(benchmark::kMillisecond)->UseRealTime();
      if (plan.iterations > 0) b->Iterations(plan.iterations);
    }
  }
}

}  // namespace vortrane::bench
