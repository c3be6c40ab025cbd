// The benchmark program's parts: the files it generates, the child
// processes it times, the benchmarks it registers and the goals it checks.
#ifndef VORTRANE_BENCH_BENCH_H_
#define VORTRANE_BENCH_BENCH_H_

#include <cstdint>
#include <string>
#include <vector>

namespace vortrane::bench {

constexpr std::int64_t kKiB = 1024;
constexpr std::int64_t kMiB = 1024 * kKiB;

// "256MiB", "64KiB", or plain bytes.
std::string SizeName(std::int64_t bytes);

// --- Generated files (files.cc) ---------------------------------------------

// A fresh directory under $TMPDIR, or /tmp.
std::string MakeTempDir();
void RemoveTree(const std::string& path);
// Random bytes of every value that never hold "RM", so that the only tags
// are the `tags` "RMY" laid evenly over them.
void WriteScanFile(const std::string& path, std::int64_t size, int tags);
// A savefile of `size` bytes: a random head of about half of it, four
// valid army records, then a tail that begins with its marker.
void WriteSavefile(const std::string& path, std::int64_t size);
void WriteTextFile(const std::string& path, const std::string& text);
std::int64_t SizeOf(const std::string& path);
// Reads the file once, so that every measured run finds it in the page cache.
void ReadThrough(const std::string& path);

// --- Child processes (children.cc) -----------------------------------------

struct ChildRun {
  double seconds = 0;  // wall time from fork to reaped
  std::int64_t peak_rss_kib = 0;
  bool succeeded = false;  // exited with code 0
};

// Runs argv[0] in `dir` with stdin from `input` and stdout to `output`.
ChildRun RunChild(const std::vector<std::string>& argv, const std::string& dir,
                  const std::string& input, const std::string& output);
// As RunChild, after a sync outside the child's time: a program that
// flushes its output would otherwise pay for the dirty pages of whatever
// ran before it.
ChildRun RunChildAfterSync(const std::vector<std::string>& argv,
                           const std::string& dir, const std::string& input,
                           const std::string& output);
// The peak a child reports when it ends at once: what it inherits from this
// process, below which no child's figure can go.
std::int64_t LaunchFloorKib();

// --- Benchmarks (scan_bench.cc, run_bench.cc) ------------------------------

struct Plan {
  std::string dir;  // the temporary directory
  std::vector<std::int64_t> scan_sizes;
  std::int64_t small_save = 0;  // for the memory comparison
  std::int64_t large_save = 0;  // for the timed runs
  int iterations = 0;           // 0: let the library decide
};

// Each generates the files its benchmarks read.
void RegisterScanBenchmarks(const Plan& plan);
void RegisterRunBenchmarks(const Plan& plan);

// --- Outcome (main.cc) ------------------------------------------------------

// Reports a wrong result of a measured program: the benchmarks go on, and
// the program ends with a non-zero code.
void Fail(const std::string& what);
bool AnyFailure();

// --- Goals (goals.cc) ------------------------------------------------------

// Runs every registered benchmark, then prints the goals as ratios of the
// figures just measured.
void RunAndReportGoals(const Plan& plan);

}  // namespace vortrane::bench

#endif  // VORTRANE_BENCH_BENCH_H_
