// Whole runs of the built tool, extract and build, on a small and a large
// savefile, beside cat, cp and grep over the large one. Each savefile lies
// alone in its directory with its army files, so the opening screen's
// catalogue lists that one save.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench.h"

namespace vortrane::bench {
namespace {

constexpr char kSaveName[] = "savegame.3";
constexpr char kArmyFile[] = "army3-1.txt";
constexpr char kRebuilt[] = "savegame.x";
constexpr char kExtractAnswers[] = "\n3\ne\n";
constexpr char kBuildAnswers[] = "\n3\nb\n";
constexpr int kArmies = 4;

struct Scene {
  std::string dir;      // the savefile and its army files, nothing else
  std::string save;     // its path
  std::string extract;  // piped answers
  std::string build;
  std::string output;  // the children's standard output
  std::string copy;    // cp's target
};

Scene MakeScene(const Plan& plan, std::int64_t size) {
  Scene s;
  s.dir = plan.dir + "/save-" + SizeName(size);
  std::filesystem::create_directory(s.dir);
  s.save = s.dir + "/" + kSaveName;
  s.extract = plan.dir + "/extract.in";
  s.build = plan.dir + "/build.in";
  s.output = plan.dir + "/output.txt";
  s.copy = plan.dir + "/copy";
  WriteSavefile(s.save, size);
  WriteTextFile(s.extract, kExtractAnswers);
  WriteTextFile(s.build, kBuildAnswers);
  ReadThrough(s.save);
  return s;
}

int CountOf(const std::string& path, const std::string& text) {
  std::ifstream in(path, std::ios::binary);
  const std::string all(std::istreambuf_iterator<char>(in), {});
  int count = 0;
  for (auto at = all.find(text); at != std::string::npos;
       at = all.find(text, at + 1)) {
    ++count;
  }
  return count;
}

void Timed(benchmark::State& state, const ChildRun& run, const char* what) {
  if (!run.succeeded) Fail(std::string(what) + " did not end well");
  state.SetIterationTime(run.seconds);
  state.counters["peak_rss_kib"] =
      std::max(state.counters["peak_rss_kib"].value,
               static_cast<double>(run.peak_rss_kib));
}

void Extract(benchmark::State& state, const Scene& s) {
  for (auto _ : state) {
    Timed(state,
          RunChildAfterSync({VORTRANE_BINARY}, s.dir, s.extract, s.output),
          "extract");
  }
  if (CountOf(s.output, "Wrote ") != kArmies) Fail("extract missed armies");
  state.counters["launch_floor_kib"] = static_cast<double>(LaunchFloorKib());
}

void Build(benchmark::State& state, const Scene& s) {
  if (SizeOf(s.dir + "/" + kArmyFile) < 0) {
    RunChild({VORTRANE_BINARY}, s.dir, s.extract, s.output);
  }
  const std::string rebuilt = s.dir + "/" + kRebuilt;
  for (auto _ : state) {
    Timed(state, RunChildAfterSync({VORTRANE_BINARY}, s.dir, s.build, s.output),
          "build");
    // The armies are unchanged, so the rebuilt save is the save itself.
    if (SizeOf(rebuilt) != SizeOf(s.save)) Fail("build wrote a wrong size");
    unlink(rebuilt.c_str());
  }
  state.counters["launch_floor_kib"] = static_cast<double>(LaunchFloorKib());
}

void Cat(benchmark::State& state, const Scene& s) {
  for (auto _ : state) {
    Timed(state,
          RunChildAfterSync({"cat", s.save}, s.dir, s.extract, "/dev/null"),
          "cat");
  }
}

void Copy(benchmark::State& state, const Scene& s) {
  for (auto _ : state) {
    Timed(state,
          RunChildAfterSync({"cp", s.save, s.copy}, s.dir, s.extract, s.output),
          "cp");
    unlink(s.copy.c_str());
  }
}

// cp leaves its copy in the page cache, while the tool flushes what it
// writes to the disk before it puts it in place: this copy does both. The
// sync of the copy follows at once: a sync in between would flush the copy
// outside the time.
void CopyAndSync(benchmark::State& state, const Scene& s) {
  for (auto _ : state) {
    ChildRun run =
        RunChildAfterSync({"cp", s.save, s.copy}, s.dir, s.extract, s.output);
    const ChildRun flush =
        RunChild({"sync", s.copy}, s.dir, s.extract, s.output);
    run.seconds += flush.seconds;
    run.succeeded = run.succeeded && flush.succeeded;
    Timed(state, run, "cp and sync");
    unlink(s.copy.c_str());
  }
}

// grep's output goes to a file: with /dev/null it stops at the first match.
void Grep(benchmark::State& state, const Scene& s) {
  for (auto _ : state) {
    Timed(state,
          RunChildAfterSync({"grep", "-obaF", "RMY", s.save}, s.dir, s.extract,
                            s.output),
          "grep");
  }
  if (CountOf(s.output, ":RMY") != kArmies) Fail("grep missed tags");
}

using RunBody = void (*)(benchmark::State&, const Scene&);

void Register(const Plan& plan, const char* name, RunBody body,
              const Scene& scene, std::int64_t size) {
  const std::string full = std::string("run/") + name + "/" + SizeName(size);
  auto* b = benchmark::RegisterBenchmark(full.c_str(), body, scene);
  b->Unit(benchmark::kMillisecond)->UseManualTime();
  if (plan.iterations > 0) b->Iterations(plan.iterations);
}

}  // namespace

void RegisterRunBenchmarks(const Plan& plan) {
  const Scene small = MakeScene(plan, plan.small_save);
  const Scene large = MakeScene(plan, plan.large_save);
  for (const auto& [scene, size] :
       {std::pair{small, plan.small_save}, std::pair{large, plan.large_save}}) {
    Register(plan, "extract", Extract, scene, size);
    Register(plan, "build", Build, scene, size);
  }
  Register(plan, "cat", Cat, large, plan.large_save);
  Register(plan, "cp", Copy, large, plan.large_save);
  Register(plan, "cp+sync", CopyAndSync, large, plan.large_save);
  Register(plan, "grep", Grep, large, plan.large_save);
}

}  // namespace vortrane::bench
